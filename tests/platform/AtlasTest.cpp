#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/SpriteSheet.h"

namespace {

const char* kAtlasXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<TextureAtlas imagePath="test.png">
  <SubTexture name="ex_red0001" x="4" y="0" width="4" height="4"/>
  <SubTexture name="red0001" x="0" y="0" width="2" height="2" frameX="-3" frameY="-1" frameWidth="8" frameHeight="4"/>
  <SubTexture name="green0001" x="2" y="0" width="2" height="2"/>
  <SubTexture name="red0002" x="0" y="2" width="2" height="2"/>
  <SubTexture name="red0003" x="2" y="2" width="2" height="2"/>
  <SubTexture name="red0004" x="0" y="4" width="2" height="2"/>
</TextureAtlas>
)";

// An 8x8 atlas picture: the top-left 2x2 block red, the rest white.
std::shared_ptr<pf::Image> atlasImage() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  SDL_Rect red{0, 0, 2, 2};
  SDL_FillRect(s, &red, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  return pf::Image::fromSurface(s);
}

std::shared_ptr<pf::Atlas> testAtlas() {
  std::string error;
  auto atlas = pf::Atlas::create(atlasImage(), kAtlasXml, &error);
  EXPECT_TRUE(atlas) << error;
  return atlas;
}

void stepClock(int frames) {
  for (int i = 0; i < frames; ++i) pf::clock().advanceFrame();
}

TEST(AtlasTest, ParsesTrimmedAndUntrimmedFrames) {
  auto atlas = testAtlas();
  ASSERT_TRUE(atlas);
  ASSERT_EQ(atlas->frames().size(), 6u);
  const pf::AtlasFrame& trimmed = atlas->frames()[1];
  EXPECT_EQ(trimmed.name, "red0001");
  EXPECT_EQ(trimmed.width, 2);
  EXPECT_EQ(trimmed.frameX, -3);
  EXPECT_EQ(trimmed.frameY, -1);
  EXPECT_EQ(trimmed.frameWidth, 8);
  EXPECT_EQ(trimmed.frameHeight, 4);
  const pf::AtlasFrame& plain = atlas->frames()[2];
  EXPECT_EQ(plain.x, 2);
  EXPECT_EQ(plain.frameX, 0);
  EXPECT_EQ(plain.frameWidth, 2);  // untrimmed: the box is the rectangle
  EXPECT_EQ(plain.frameHeight, 2);
}

TEST(AtlasTest, FramesByPrefixComeInAtlasOrder) {
  auto atlas = testAtlas();
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->framesWithPrefix("red"), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(atlas->framesWithPrefix("ex_red"), (std::vector<int>{0}));
  EXPECT_EQ(atlas->framesWithPrefix("red0002"), (std::vector<int>{3}));
  EXPECT_TRUE(atlas->framesWithPrefix("blue").empty());
  // A still sprite shows the first match; an unknown name shows nothing.
  EXPECT_EQ(pf::SLSprite(atlas, "red").atlasFrame(), 1);
  EXPECT_EQ(pf::SLSprite(atlas, "blue").atlasFrame(), -1);
}

TEST(AtlasTest, BadDescriptionsGiveNoAtlasAndAReason) {
  const char* bad[] = {
      "",
      "<TextureAtlas><SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">",
      "<TextureAtlas><SubTexture name=\"a\" x=\"0\" y=\"0\" height=\"1\"/></TextureAtlas>",
      "<TextureAtlas><SubTexture name=\"a\" x=\"zero\" y=\"0\" width=\"1\" height=\"1\"/></TextureAtlas>",
      "<TextureAtlas><SubTexture x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></TextureAtlas>",
      ("<TextureAtlas><SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" "
       "frameX=\"?\"/></TextureAtlas>"),
  };
  for (const char* xml : bad) {
    std::string error;
    EXPECT_EQ(pf::Atlas::create(nullptr, xml, &error), nullptr) << xml;
    EXPECT_FALSE(error.empty()) << xml;
  }
}

TEST(AtlasTest, ClipFramesFollowTheClockAtTheirFrameRate) {
  auto atlas = testAtlas();
  // 20 fps on the 60 Hz clock: one clip frame every three display frames.
  struct Case {
    bool loop;
    int displayFrames;
    int frame;
    bool playing;
  };
  const Case cases[] = {
      {true, 0, 0, true},    {true, 2, 0, true},     {true, 3, 1, true},  {true, 11, 3, true},
      {true, 12, 0, true},   {true, 27, 1, true},    {false, 9, 3, true}, {false, 11, 3, true},
      {false, 12, 3, false}, {false, 100, 3, false},
  };
  for (const auto& c : cases) {
    pf::SLClip clip(atlas, "red", 20, c.loop);
    stepClock(c.displayFrames);
    SCOPED_TRACE(testing::Message() << "loop " << c.loop << " after " << c.displayFrames);
    EXPECT_EQ(clip.numFrames(), 4);
    EXPECT_EQ(clip.currentFrame(), c.frame);
    EXPECT_EQ(clip.isPlaying(), c.playing);
    EXPECT_EQ(clip.atlasFrame(), atlas->framesWithPrefix("red")[static_cast<size_t>(c.frame)]);
  }
}

TEST(AtlasTest, PlayStopAndSetFrame) {
  auto atlas = testAtlas();
  pf::SLClip once(atlas, "red", 20, false);
  stepClock(30);
  EXPECT_EQ(once.currentFrame(), 3);
  once.play();  // finished: play() goes on from the last frame, which ends it again
  stepClock(6);
  EXPECT_EQ(once.currentFrame(), 3);
  EXPECT_FALSE(once.isPlaying());
  once.setFrame(0);
  once.play();
  EXPECT_TRUE(once.isPlaying());
  stepClock(6);
  EXPECT_EQ(once.currentFrame(), 2);

  once.stop();
  stepClock(30);
  EXPECT_EQ(once.currentFrame(), 2);  // frozen
  once.setFrame(99);
  EXPECT_EQ(once.currentFrame(), 3);  // clamped
  once.setFrame(-5);
  EXPECT_EQ(once.currentFrame(), 0);
  EXPECT_FALSE(once.isPlaying());  // setting a frame does not start it

  pf::SLClip loop(atlas, "red", 20, true);
  stepClock(4);
  loop.setFrame(2);  // timing restarts from the frame set
  stepClock(2);
  EXPECT_EQ(loop.currentFrame(), 2);
  stepClock(1);
  EXPECT_EQ(loop.currentFrame(), 3);
  stepClock(3);
  EXPECT_EQ(loop.currentFrame(), 0);
}

// A software renderer on a 64x64 surface: draw calls and pixels without a window.
class LayerRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  int draw(pf::SpriteLayer& layer) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    layer.view()->render(ctx, pf::Affine{}, 1.0);
    SDL_RenderFlush(renderer_);
    return ctx.drawCalls;
  }
  SDL_Color pixel(int x, int y) const {
    Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
    SDL_Color c;
    SDL_GetRGBA(p, surface_->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(LayerRenderTest, TrimmedSpriteIsCentredByItsUntrimmedBox) {
  auto atlas = testAtlas();
  pf::SpriteLayer layer(atlas);
  auto s = std::make_shared<pf::SLSprite>(atlas, "red0001");
  s->x = 20;
  s->y = 20;
  layer.root().addChild(s);
  layer.render();
  EXPECT_EQ(draw(layer), 1);
  // Box 8x4 centred on (20, 20) spans (16, 18)..(24, 22); the 2x2 picture sits 3 right and 1 down in it.
  EXPECT_EQ(pixel(19, 19).r, 255);
  EXPECT_EQ(pixel(20, 20).r, 255);
  EXPECT_EQ(pixel(20, 20).g, 0);
  EXPECT_EQ(pixel(18, 19).r, 0);
  EXPECT_EQ(pixel(21, 21).r, 0);
  EXPECT_EQ(pixel(19, 17).r, 0);
}

TEST_F(LayerRenderTest, TransformsAndAlphaComposeDownTheGroups) {
  auto atlas = testAtlas();
  pf::SpriteLayer layer(atlas);
  auto group = std::make_shared<pf::SLGroup>();
  group->x = 30;
  group->y = 10;
  group->rotation = M_PI / 2;  // radians: the group's x axis points down
  group->setScale(2);
  group->alpha = 0.5;
  auto s = std::make_shared<pf::SLSprite>(atlas, "green");  // an untrimmed white 2x2
  s->x = 10;
  s->alpha = 0.5;
  group->addChild(s);
  layer.root().addChild(group);
  layer.view()->x = 2;  // the view's own place in the display tree counts too
  layer.render();
  draw(layer);
  // (10, 0) in the group lands at (30, 10) + 2 * (0, 10) = (30, 30), plus the view's 2: a 4x4 square around
  // (32, 30).
  const pf::Rect b = layer.view()->contentBounds();
  EXPECT_NEAR(b.x + b.w / 2, 30, 1e-9);
  EXPECT_NEAR(b.y + b.h / 2, 30, 1e-9);
  EXPECT_NEAR(b.w, 4, 1e-9);
  const SDL_Color c = pixel(32, 30);
  EXPECT_NEAR(c.r, 64, 2);  // white at a quarter over black
  EXPECT_EQ(pixel(35, 30).r, 0);
}

TEST_F(LayerRenderTest, BatchesPerRunOfATextureAndSkipsHiddenSprites) {
  auto atlas = testAtlas();
  std::string error;
  auto other = pf::Atlas::create(atlasImage(), kAtlasXml, &error);
  ASSERT_TRUE(other) << error;
  pf::SpriteLayer layer(atlas);
  auto add = [&](pf::SLGroup& g, const std::shared_ptr<pf::Atlas>& a) {
    auto s = std::make_shared<pf::SLSprite>(a, "red");
    g.addChild(s);
    return s;
  };
  add(layer.root(), atlas);
  add(layer.root(), atlas);
  add(layer.root(), other);
  add(layer.root(), atlas);
  add(layer.root(), atlas)->visible = false;
  add(layer.root(), other)->alpha = 0;
  auto hidden = std::make_shared<pf::SLGroup>();
  hidden->visible = false;
  add(*hidden, other);
  layer.root().addChild(hidden);

  layer.render();
  EXPECT_EQ(layer.spriteCount(), 4u);
  EXPECT_EQ(layer.batchCount(), 3u);  // atlas, other, atlas: draw order kept
  EXPECT_EQ(draw(layer), 3);

  // Between render() calls the layer keeps showing what it gathered.
  layer.root().removeChildren();
  EXPECT_EQ(draw(layer), 3);
  layer.render();
  EXPECT_EQ(layer.spriteCount(), 0u);
  EXPECT_EQ(draw(layer), 0);
}

TEST(LayerSignature, ChangesOnlyWhenAGatheringShowsSomethingElse) {
  auto atlas = testAtlas();
  pf::SpriteLayer layer(atlas);
  auto clip = std::make_shared<pf::SLClip>(atlas, "red", 60, true);
  clip->x = 10;
  layer.root().addChild(clip);
  pf::Stage stage;
  stage.addChild(layer.view());
  layer.render();
  const std::uint64_t first = stage.visibleSignature({});
  // Moving a sprite shows nothing new until the layer gathers again.
  clip->x = 11;
  EXPECT_EQ(stage.visibleSignature({}), first);
  layer.render();
  const std::uint64_t moved = stage.visibleSignature({});
  EXPECT_NE(moved, first);
  // Gathering the same sprites again is no change; a clip's next frame is.
  layer.render();
  EXPECT_EQ(stage.visibleSignature({}), moved);
  clip->setFrame(2);
  layer.render();
  EXPECT_NE(stage.visibleSignature({}), moved);
}

TEST(SpriteTreeTest, ChildrenMoveBetweenGroupsAndKeepOrder) {
  auto a = std::make_shared<pf::SLGroup>();
  auto b = std::make_shared<pf::SLGroup>();
  auto n1 = std::make_shared<pf::SLNode>();
  auto n2 = std::make_shared<pf::SLNode>();
  a->addChild(n1);
  a->addChild(n2);
  a->addChild(n1);  // again: moves to the top
  EXPECT_EQ(a->childIndex(n1.get()), 1);
  b->addChildAt(n2, 0);
  EXPECT_FALSE(a->contains(n2.get()));
  EXPECT_EQ(n2->parent(), b.get());
  n1->removeFromParent();
  EXPECT_EQ(a->numChildren(), 0u);
  EXPECT_EQ(n1->parent(), nullptr);
  a->addChild(b);
  b->addChild(a);  // a group inside its own child is refused
  EXPECT_EQ(a->parent(), nullptr);
  a.reset();  // b, still held here, loses its parent link
  EXPECT_EQ(b->parent(), nullptr);
}

}  // namespace
