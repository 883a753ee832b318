/*
 * Checks the scene tree end to end: point and bounds arithmetic, parent and child bookkeeping, hit
 * testing, event delivery, rendering, change signatures, image and text loading, and the
 * advertisement cards. Most tests build their own nodes or their own stage and drive them by hand,
 * with pointer calls, key calls or runFrame, so no window or clock takes part. The render tests
 * share a fixture that draws into a 64x64 memory surface and reads the pixels back. The
 * advertisement tests work on the process-wide stage and options instead, so their fixture has to
 * put both back afterwards.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/Ads.h"
#include "platform/Display.h"
#include "platform/Options.h"

namespace {

using pf::Node;
using pf::NodePtr;
using pf::Shape;

// For results that should be exact apart from double rounding. The transform test allows 1e-6
// instead, since its points pass through sines and cosines twice.
constexpr double Eps = 1e-9;

// Gives a bare node with no content of its own, so whatever size or hit a test sees on it comes
// from its children.
std::shared_ptr<Node> container(double x = 0, double y = 0) {
  auto n = std::make_shared<Node>();
  n->x = x;
  n->y = y;
  return n;
}

TEST(DisplayTransform, LocalAndGlobalPointsThroughNestedTransforms) {
  // One row holds the parent's transform, the child's transform, and the same point in child and
  // stage coordinates. The child has one scale for both axes; the parent's two may differ.
  struct Case {
    double px, py, psx, psy, prot;  // parent
    double cx, cy, csx, crot;       // child
    pf::Point local, global;
  };
  // The order is scale, then rotate, then move, child first and parent after. In the last row (4,
  // 0) is halved to (2, 0), turned by -90 to (0, -2) and moved to (10, -2). The parent doubles
  // that to (20, -4), turns it by 90 to (4, 20) and moves it to (54, 70).
  const Case cases[] = {
      {10, 20, 1, 1, 0, 5, 5, 1, 0, {1, 1}, {16, 26}},
      {0, 0, 2, 3, 0, 10, 10, 1, 0, {1, 1}, {22, 33}},
      // A quarter turn clockwise (y points down): +x goes to +y.
      {100, 0, 1, 1, 90, 0, 0, 1, 0, {10, 0}, {100, 10}},
      {0, 0, 1, 1, 180, 0, 0, 2, 0, {1, 2}, {-2, -4}},
      {50, 50, 2, 2, 90, 10, 0, 0.5, -90, {4, 0}, {54, 70}},
  };
  for (const Case& c : cases) {
    auto parent = container(c.px, c.py);
    parent->scaleX = c.psx;
    parent->scaleY = c.psy;
    parent->rotation = c.prot;
    auto child = container(c.cx, c.cy);
    child->setScale(c.csx);
    child->rotation = c.crot;
    parent->addChild(child);
    pf::Point g = child->localToGlobal(c.local);
    EXPECT_NEAR(g.x, c.global.x, 1e-6) << "case parent rot " << c.prot;
    EXPECT_NEAR(g.y, c.global.y, 1e-6);
    // Going back through the inverse must give the starting point, so a mistake made in just one
    // direction shows up here even if the expected global point was met.
    pf::Point back = child->globalToLocal(g);
    EXPECT_NEAR(back.x, c.local.x, 1e-6);
    EXPECT_NEAR(back.y, c.local.y, 1e-6);
  }
}

TEST(DisplayBounds, WidthAndHeightIncludeScaleRotationAndVisibleChildrenOnly) {
  // Width and height are measured in the parent's space, after the node's own scale and rotation.
  // Scaled by 2 the box is 200x100; the quarter turn then swaps the sides to 100x200.
  auto box = Shape::rect(0, 0, 100, 50, 0xffffff, 1);
  EXPECT_NEAR(box->width(), 100, Eps);
  box->setScale(2);
  EXPECT_NEAR(box->width(), 200, Eps);
  EXPECT_NEAR(box->height(), 100, Eps);
  box->rotation = 90;
  EXPECT_NEAR(box->width(), 100, Eps);
  EXPECT_NEAR(box->height(), 200, Eps);
  // The turn sends (x, y) to (-y, x), so the 100 units of scaled height now run from x -100 to 0.
  pf::Rect r = box->boundsInParent();
  EXPECT_NEAR(r.x, -100, Eps);  // rotated about its origin

  // In the parent's own space the rectangle covers x -10 to 10 and y 0 to 10, and the circle
  // covers 95 to 105 on both axes. The union is x -10 to 105 and y 0 to 105, hence 115x105, and
  // the parent's offset of 5 moves its corner to (-5, 5).
  auto parent = container(5, 5);
  auto a = Shape::rect(-10, 0, 20, 10, 0, 1);
  auto b = Shape::circle(0, 0, 5, 0, 1);
  b->x = 100;
  b->y = 100;
  parent->addChild(a);
  parent->addChild(b);
  r = parent->boundsInParent();
  EXPECT_NEAR(r.x, -5, Eps);
  EXPECT_NEAR(r.y, 5, Eps);
  EXPECT_NEAR(r.w, 115, Eps);
  EXPECT_NEAR(r.h, 105, Eps);
  b->visible = false;
  EXPECT_NEAR(parent->width(), 20, Eps);
  EXPECT_NEAR(parent->height(), 10, Eps);
  // An empty container has no size, and does not stretch its parent's bounds to its origin.
  auto empty = container(500, 500);
  // Were the empty container counted as a point at (500, 500), the width would grow from 20 to
  // 510.
  parent->addChild(empty);
  EXPECT_NEAR(parent->width(), 20, Eps);
  EXPECT_NEAR(container()->width(), 0, Eps);
}

TEST(DisplayTree, AddingMovesReordersAndRefusesCycles) {
  // The nodes are held here as well as by the tree, so a node taken out of a parent stays alive
  // for the later checks.
  auto p1 = container(), p2 = container();
  auto a = container(), b = container(), c = container();
  p1->addChild(a);
  p1->addChild(b);
  p1->addChild(c);
  EXPECT_EQ(p1->childIndex(c.get()), 2);
  // Adding a present child takes it out first and appends it, so the order a, b, c becomes b, c, a
  // and the count stays 3.
  p1->addChild(a);  // again: on top
  EXPECT_EQ(p1->childIndex(a.get()), 2);
  EXPECT_EQ(p1->numChildren(), 3u);
  p2->addChild(a);  // moves
  EXPECT_EQ(p1->numChildren(), 2u);
  EXPECT_EQ(a->parent(), p2.get());
  // Inserting also takes the node from its present parent, which is why p2 ends up empty without
  // an explicit removal.
  p1->addChildAt(a, 0);
  EXPECT_EQ(p1->childAt(0), a.get());
  EXPECT_EQ(p2->numChildren(), 0u);
  // An index past the end is clamped to the last place, here 2 of three children, and is no error.
  p1->setChildIndex(a.get(), 99);
  EXPECT_EQ(p1->childIndex(a.get()), 2);
  p1->removeChild(p2.get());  // not a child: ignored
  EXPECT_EQ(p1->numChildren(), 3u);
  // A node cannot go below itself.
  a->addChild(p1);
  EXPECT_EQ(p1->parent(), nullptr);
  EXPECT_EQ(a->numChildren(), 0u);
  // A node is refused as its own child too. The count of 3 shows that the attempt changed nothing,
  // not even the existing children.
  p1->addChild(p1);
  EXPECT_EQ(p1->numChildren(), 3u);
  a->removeFromParent();
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_FALSE(p1->contains(a.get()));
  EXPECT_TRUE(p1->contains(b.get()));
}

TEST(DisplayTree, ChildOutlivingItsParentHasNoDanglingParent) {
  // Held outside the inner block, so the child survives when the block ends and the parent's last
  // reference goes. The parent must clear the child's back pointer as it dies, or parent() would
  // return a freed address.
  auto child = container();
  {
    auto parent = container();
    parent->addChild(child);
  }
  EXPECT_EQ(child->parent(), nullptr);
}

// A small scene: a background, a button-like group with a label, a hidden cover.
struct Scene {
  // Declared first, so it is destroyed last, after the pointers below have been released. By then
  // the tree holds the remaining references to nodes still attached.
  pf::Stage stage;
  std::shared_ptr<Shape> background = Shape::rect(0, 0, 400, 300, 0x000000, 1);
  // With the group at (100, 100) the plate covers 100 to 180 by 100 to 140 on the stage, and the
  // label 110 to 130 on both axes. So (115, 115) lies on the label and (150, 130) on the plate
  // alone.
  std::shared_ptr<Node> group = container(100, 100);
  std::shared_ptr<Shape> plate = Shape::rect(0, 0, 80, 40, 0x00ff00, 1);
  std::shared_ptr<Shape> label = Shape::rect(10, 10, 20, 20, 0xffffff, 1);
  std::shared_ptr<Shape> cover = Shape::rect(0, 0, 400, 300, 0x000000, 1);
  Scene() {
    // Later children lie on top: the background is lowest, and the cover, once made visible, lies
    // over everything else.
    stage.addChild(background);
    stage.addChild(group);
    group->addChild(plate);
    group->addChild(label);
    cover->visible = false;
    stage.addChild(cover);
  }
};

TEST(DisplayHitTest, TopmostVisibleEnabledNodeWins) {
  Scene s;
  // The search prefers the topmost child and goes down into groups, so the label wins over the
  // plate beneath it. Outside all shapes the answer is null, not the stage.
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.label.get());
  EXPECT_EQ(s.stage.hitTest({150, 130}), s.plate.get());
  EXPECT_EQ(s.stage.hitTest({10, 10}), s.background.get());
  EXPECT_EQ(s.stage.hitTest({1000, 1000}), nullptr);

  // Transparent shapes still take presses; invisible ones do not.
  s.label->alpha = 0;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.label.get());
  s.label->fillAlpha = 0;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.label.get());
  // The cover is last in order and spans the whole scene, so being visible is enough for it to
  // take the press, even with a fill alpha of 0.
  s.cover->visible = true;
  s.cover->fillAlpha = 0;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.cover.get());
  s.cover->visible = false;

  // A label that takes no input lets the plate under it take the press.
  s.label->mouseEnabled = false;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.plate.get());
  // Without pointer children the whole group answers for them.
  s.label->mouseEnabled = true;
  // The group has no outline of its own; a hit on one of its children still counts, but the group
  // is returned in the child's place.
  s.group->mouseChildren = false;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.group.get());
  EXPECT_EQ(s.stage.hitTest({150, 130}), s.group.get());
  // ...and with neither, the press falls through to what lies below.
  s.group->mouseEnabled = false;
  EXPECT_EQ(s.stage.hitTest({115, 115}), s.background.get());
  // A collapsed node hits nothing.
  s.group->mouseEnabled = true;
  // A scale of 0 has no inverse, so a stage point cannot be mapped into the group. The point
  // tested is the group's own origin, the one place a collapsed node could still seem to cover.
  s.group->setScale(0);
  EXPECT_EQ(s.stage.hitTest({100, 100}), s.background.get());
}

TEST(DisplayHitTest, CirclesAndRoundCornersFollowTheirOutline) {
  auto circle = Shape::circle(0, 0, 10, 0, 1);
  // The point (0, 9.9) is just within the radius of 10, while (8, 8) is about 11.3 from the
  // centre.
  EXPECT_TRUE(circle->hitContent({0, 9.9}));
  EXPECT_FALSE(circle->hitContent({8, 8}));  // inside the box, outside the circle
  auto round = Shape::roundRect(0, 0, 100, 50, 40, 40, 0, 1);
  EXPECT_TRUE(round->hitContent({50, 1}));
  // The point (1, 1) is inside the rectangle but in the part the rounded corner cuts away; (50, 1)
  // is as near the top edge, on its straight part.
  EXPECT_FALSE(round->hitContent({1, 1}));
  EXPECT_TRUE(round->hitContent({20, 20}));
}

TEST(DisplayEvents, PointerEventsBubbleFromTargetToStage) {
  Scene s;
  std::vector<std::string> heard;
  // The target stays the node that was hit for the whole trip, while currentTarget changes to the
  // node whose listener is running. The group's listener below checks both.
  s.label->on(pf::ev::MouseDown, [&](pf::Event& e) {
    heard.push_back("label");
    EXPECT_EQ(e.target, s.label.get());
  });
  s.group->on(pf::ev::MouseDown, [&](pf::Event& e) {
    heard.push_back("group");
    EXPECT_EQ(e.target, s.label.get());
    EXPECT_EQ(e.currentTarget, s.group.get());
    EXPECT_DOUBLE_EQ(e.stageX, 115);
  });
  s.stage.on(pf::ev::MouseDown, [&](pf::Event&) { heard.push_back("stage"); });
  s.stage.pointerPress(115, 115);
  EXPECT_EQ(heard, (std::vector<std::string>{"label", "group", "stage"}));

  // Presses on nothing reach the stage as the target.
  heard.clear();
  // The hit test returns null out there, yet the event is still delivered, with the stage standing
  // in as target. Listeners on the stage can therefore rely on a non-null target.
  pf::Node* target = nullptr;
  s.stage.on(pf::ev::MouseMove, [&](pf::Event& e) { target = e.target; });
  s.stage.pointerMove(1000, 1000);
  EXPECT_EQ(target, &s.stage);
}

TEST(DisplayEvents, StoppingPropagation) {
  Scene s;
  int groupFirst = 0, groupSecond = 0, stageHeard = 0;
  // stopPropagation ends the climb to the parents but not the round of the current node's
  // listeners, so the second group listener still counts.
  s.group->on(pf::ev::MouseDown, [&](pf::Event& e) {
    ++groupFirst;
    e.stopPropagation();
  });
  s.group->on(pf::ev::MouseDown, [&](pf::Event&) { ++groupSecond; });
  s.stage.on(pf::ev::MouseDown, [&](pf::Event&) { ++stageHeard; });
  s.stage.pointerPress(115, 115);
  EXPECT_EQ(groupFirst, 1);
  EXPECT_EQ(groupSecond, 1);  // the same node's listeners still hear it
  EXPECT_EQ(stageHeard, 0);

  pf::Stage st;
  int later = 0;
  // stopImmediatePropagation is the stronger form: listeners added later to the same node are
  // skipped as well.
  st.on(pf::ev::KeyDown, [](pf::Event& e) { e.stopImmediatePropagation(); });
  st.on(pf::ev::KeyDown, [&](pf::Event&) { ++later; });
  st.key(pf::KeyBack);
  EXPECT_EQ(later, 0);
}

TEST(DisplayEvents, ListenersMayChangeListenersAndTheTreeDuringDelivery) {
  Scene s;
  int a = 0, b = 0;
  // The ids are known only once on() has returned, so the listener captures these variables by
  // reference and reads them when it runs.
  pf::ListenerId idA = 0, idB = 0;
  // A plain pointer, captured by value, because s.label is reset before the press and would be
  // null inside the listener.
  Shape* label = s.label.get();
  idA = s.label->on(pf::ev::MouseDown, [&, label](pf::Event&) {
    ++a;
    label->off(pf::ev::MouseDown, idA);  // itself
    label->off(pf::ev::MouseDown, idB);  // a later one: not called now
    label->removeFromParent();           // the tree the event travels
  });
  idB = s.label->on(pf::ev::MouseDown, [&](pf::Event&) { ++b; });
  int groupHeard = 0;
  s.group->on(pf::ev::MouseDown, [&](pf::Event&) { ++groupHeard; });
  std::weak_ptr<Shape> weak = s.label;
  // When the listener removes the label from its parent, the tree's reference goes while the
  // label's own listener is still running. Delivery must hold the node until it is done, and let
  // go afterwards, which the expired weak pointer confirms.
  s.label.reset();  // only the tree holds it now
  s.stage.pointerPress(115, 115);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(groupHeard, 1);  // the path was fixed when the event started
  EXPECT_TRUE(weak.expired());
}

TEST(DisplayEvents, ClickNeedsPressAndReleaseOnTheSameNode) {
  Scene s;
  int plateClicks = 0, labelClicks = 0, stageClicks = 0;
  s.plate->on(pf::ev::Click, [&](pf::Event&) { ++plateClicks; });
  s.label->on(pf::ev::Click, [&](pf::Event&) { ++labelClicks; });
  s.stage.on(pf::ev::Click, [&](pf::Event&) { ++stageClicks; });
  // Press and release are two different points, both on the plate, so a small movement between
  // them does not spoil the click.
  s.stage.pointerPress(150, 130);
  s.stage.pointerRelease(151, 131);
  EXPECT_EQ(plateClicks, 1);
  EXPECT_EQ(stageClicks, 1);  // bubbled
  s.stage.pointerPress(150, 130);
  // A release on another node makes no click for either of them. The stage, an ancestor of both,
  // gets none either and its count stays at 1.
  s.stage.pointerRelease(115, 115);  // released on the label
  EXPECT_EQ(plateClicks, 1);
  EXPECT_EQ(labelClicks, 0);
  EXPECT_EQ(stageClicks, 1);
}

TEST(DisplayStage, FrameListenersRunInOrderAndMayUnsubscribe) {
  pf::Stage st;
  std::vector<int> order;
  pf::ListenerId second = 0;
  // In the first frame this listener drops the second before its turn and adds a new one, which
  // waits for the next frame. The second frame gives 1 and then 3; the listener added during that
  // frame waits in turn. Removing the already removed id again must do no harm.
  st.onFrame([&] {
    order.push_back(1);
    st.offFrame(second);
    st.onFrame([&] { order.push_back(3); });
  });
  second = st.onFrame([&] { order.push_back(2); });
  st.runFrame();
  EXPECT_EQ(order, (std::vector<int>{1}));
  st.runFrame();
  EXPECT_EQ(order, (std::vector<int>{1, 1, 3}));
  EXPECT_EQ(st.frameCount(), 2u);
}

TEST(DisplayStage, ActivationIsReportedOnlyWhenItChanges) {
  pf::Stage st;
  int on = 0, off = 0;
  st.on(pf::ev::Activate, [&](pf::Event&) { ++on; });
  st.on(pf::ev::Deactivate, [&](pf::Event&) { ++off; });
  // A new stage starts out active, so this call changes nothing and sends no event. The repeated
  // deactivate is silent for the same reason, leaving one event of each kind.
  st.activate();  // already active
  st.deactivate();
  st.deactivate();
  EXPECT_FALSE(st.active());
  st.activate();
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 1);
}

// Draws into a small software renderer and reads pixels back.
class DisplayRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha whatever the machine's byte
    // order, which pixel() depends on.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
    // Paired with noteRendererDestroyed in TearDown, which is called while the renderer still
    // exists.
    pf::noteRendererCreated(renderer_);
  }
  void TearDown() override {
    pf::noteRendererDestroyed(renderer_);
    // The renderer goes before the surface because it draws into that surface's memory.
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }
  // Clears to opaque black, draws the tree with no root transform and full alpha, and returns the
  // number of draw calls. The context is new each time, so the count belongs to this one drawing.
  int draw(Node& root) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    root.render(ctx, pf::Affine{}, 1.0);
    return ctx.drawCalls;
  }
  // Red, green, blue of a pixel.
  std::array<int, 3> pixel(int x, int y) {
    // Rows are stepped by pitch, not by width times 4, as SDL may pad them. The caller must keep x
    // and y within 0 to 63.
    auto* p = static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Drawing straight into the target, the clear waits for the first drawing
// and is left out only under an opaque picture that covers every pixel:
// whatever the target held before must never show.
TEST_F(DisplayRender, ThePendingClearIsLeftOutOnlyUnderAnOpaqueCover) {
  struct Case {
    const char* name;
    // The picture is as tall as the target, so the width alone decides whether it covers every
    // pixel.
    double width, alpha;             // of a blue picture at the left-top corner; 0 wide: none
    bool shape;                      // a white square drawn first
    std::array<int, 3> left, right;  // pixels at (10, 50) and (50, 50)
  };
  // Any trace of the old pink frame is a failure. In the half-wide row the right pixel must be
  // black, not pink. In the faded row blue over black gives about 128 with no red, whereas over
  // the old frame red would be about 125.
  const Case cases[] = {
      {"opaque, covering", 64, 1, false, {0, 0, 255}, {0, 0, 255}},
      {"opaque, half", 32, 1, false, {0, 0, 255}, {0, 0, 0}},
      {"faded, covering", 64, 0.5, false, {0, 0, 128}, {0, 0, 128}},
      {"a shape under a cover", 64, 1, true, {0, 0, 255}, {0, 0, 255}},
      {"nothing", 0, 1, false, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto root = container();
    if (c.shape) root->addChild(Shape::rect(40, 40, 20, 20, 0xffffff, 1));
    if (c.width > 0) {
      auto img = pf::Image::blank(static_cast<int>(c.width), 64);
      SDL_FillRect(img->surface(), nullptr, SDL_MapRGBA(img->surface()->format, 0, 0, 255, 255));
      // The pixels were written straight through SDL, so the image has to be told that they
      // changed.
      img->markDirty();
      auto bmp = std::make_shared<pf::Bitmap>(img);
      bmp->alpha = c.alpha;
      root->addChild(bmp);
    }
    SDL_FillRect(surface_, nullptr, SDL_MapRGBA(surface_->format, 250, 20, 200, 255));  // the last frame
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    // Unlike draw(), this sets the target surface and a pending clear, and does no clearing
    // itself, so the choice is left to the code that renders.
    ctx.softwareTarget = surface_;
    ctx.clearPending = true;
    root->render(ctx, pf::Affine{}, 1.0);
    // If nothing was drawn, or nothing called for the clear, it is still pending here. The row
    // with no picture and no shape depends on this call to become black.
    pf::clearIfPending(ctx);
    // Queued drawing must reach the surface before its memory is read below.
    SDL_RenderFlush(renderer_);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(pixel(10, 50)[k], c.left[k], 1) << "channel " << k;
      EXPECT_NEAR(pixel(50, 50)[k], c.right[k], 1) << "channel " << k;
    }
  }
}

TEST_F(DisplayRender, AlphaMultipliesDownTheTreeAndHiddenNodesDrawNothing) {
  auto root = container();
  auto group = container(10, 10);
  group->alpha = 0.5;
  auto box = Shape::rect(0, 0, 20, 20, 0xffffff, 0.5);
  group->addChild(box);
  root->addChild(group);
  auto hidden = Shape::rect(40, 40, 10, 10, 0xff0000, 1);
  hidden->visible = false;
  root->addChild(hidden);
  // One call for the box; the group has nothing to draw itself and the hidden rectangle is
  // skipped.
  EXPECT_EQ(draw(*root), 1);
  EXPECT_NEAR(pixel(15, 15)[0], 64, 2);  // 255 * 0.5 * 0.5
  EXPECT_EQ(pixel(5, 5)[0], 0);
  EXPECT_EQ(pixel(45, 45)[0], 0);
}

TEST_F(DisplayRender, ShapesAndBitmapsLandWhereTheirTransformsSay) {
  auto root = container();
  auto circle = Shape::circle(0, 0, 8, 0x00ff00, 1);
  circle->x = 32;
  circle->y = 32;
  root->addChild(circle);
  auto img = pf::Image::blank(4, 4);
  SDL_FillRect(img->surface(), nullptr, SDL_MapRGBA(img->surface()->format, 0, 0, 255, 255));
  img->markDirty();
  auto bmp = std::make_shared<pf::Bitmap>(img);
  bmp->x = 8;
  bmp->y = 0;
  // The two scales differ so that swapping them would show. The 4x4 picture becomes 8 wide and 12
  // high before it is turned.
  bmp->scaleX = 2;
  bmp->scaleY = 3;
  bmp->rotation = 90;  // now covers x 8-12 wide... to the left of its origin
  root->addChild(bmp);
  EXPECT_EQ(draw(*root), 2);
  EXPECT_EQ(pixel(32, 32)[1], 255);
  // The centre of pixel (32, 39) is about 7.5 below the circle's centre, just within the radius of
  // 8; (39, 39) is more than 10 away.
  EXPECT_EQ(pixel(32, 39)[1], 255);
  EXPECT_EQ(pixel(39, 39)[1], 0);  // corner of the circle's box
  // A quarter turn maps the 8x12 picture to x -4..8 (12 wide), y 0..8.
  EXPECT_EQ(pixel(1, 6)[2], 255);
  // Without the turn the picture would cover x 8 to 16 and y 0 to 12, and this pixel would be
  // blue. The next one, (1, 10), would be blue if the two scales were swapped.
  EXPECT_EQ(pixel(10, 6)[2], 0);
  EXPECT_EQ(pixel(1, 10)[2], 0);
}

TEST(DisplaySignature, EveryVisibleChangeChangesItAndNothingElseDoes) {
  // The loop draws a frame only when the stage's signature changed.
  pf::Stage stage;
  auto group = container(10, 10);
  auto box = Shape::rect(0, 0, 20, 20, 0xffffff, 1);
  auto img = pf::Image::blank(4, 4);
  auto bmp = std::make_shared<pf::Bitmap>(img);
  group->addChild(box);
  group->addChild(bmp);
  stage.addChild(group);
  auto hiddenKid = container();
  const pf::Affine root;
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  // The rows run in order on one scene and their effects add up. The box is hidden by the
  // visibility row, so the colour row shows it again as it recolours it, and the child order row
  // expects a hidden child's place to count. A different image counts as a change even when it is
  // as blank and as large as the old one.
  const Change changes[] = {
      {"x", [&] { group->x += 1; }},
      {"y", [&] { box->y = 0.25; }},
      {"scale", [&] { bmp->setScale(2); }},
      {"rotation", [&] { bmp->rotation = 30; }},
      {"alpha", [&] { group->alpha = 0.5; }},
      {"visibility", [&] { box->visible = false; }},
      {"child order", [&] { group->setChildIndex(box.get(), 1); }},
      {"new child", [&] { group->addChild(hiddenKid); }},
      {"removed child", [&] { group->removeChild(hiddenKid.get()); }},
      {"shape colour", [&] { box->visible = true, box->color = 0xff0000; }},
      {"shape fill", [&] { box->fillAlpha = 0.3; }},
      {"picture pixels", [&] { img->markDirty(); }},
      {"other picture", [&] { bmp->image = pf::Image::blank(4, 4); }},
      {"smoothing", [&] { bmp->smoothing = true; }},
  };
  std::uint64_t last = stage.visibleSignature(root);
  // Asking must not alter the answer, or a still scene would be drawn again on each pass.
  EXPECT_EQ(stage.visibleSignature(root), last);
  for (const Change& c : changes) {
    c.apply();
    const std::uint64_t now = stage.visibleSignature(root);
    EXPECT_NE(now, last) << c.what;
    EXPECT_EQ(stage.visibleSignature(root), now) << c.what << " (asked twice)";
    last = now;
  }
  // What a hidden or fully transparent subtree does inside is not seen.
  group->visible = false;
  // Hiding the group is itself a change, so the value is taken anew before the box inside it is
  // moved.
  last = stage.visibleSignature(root);
  box->x = 99;
  EXPECT_EQ(stage.visibleSignature(root), last);
  // The root transform (a resized window) is part of it.
  EXPECT_NE(stage.visibleSignature(pf::Affine{2, 0, 0, 2, 0, 0}), last);
}

TEST(DisplayImage, BadBytesGiveNullAndAReason) {
  std::string error;
  EXPECT_EQ(pf::Image::fromBytes("not a picture", &error), nullptr);
  EXPECT_FALSE(error.empty());
  auto blank = pf::Image::blank(3, 2);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->width(), 3);
  // Half of 3x2 is 1.5x1, and the width is rounded up to 2.
  auto half = blank->scaled(0.5);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->width(), 2);
  EXPECT_EQ(half->height(), 1);
}

// A small file declaring a huge picture is refused from its header, before
// any decoding; pictures within the caps still decode.
TEST(DisplayImage, DeclaredSizesOverTheCapAreRefusedBeforeDecoding) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 3, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  // 64 KB is far more than a 4x3 PNG needs; the write position afterwards tells how many bytes are
  // really the file.
  std::vector<char> buf(1 << 16);
  SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
  ASSERT_EQ(IMG_SavePNG_RW(s, rw, 0), 0);
  const std::string png(buf.data(), static_cast<size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  // In a PNG the 8-byte signature, the chunk length and the IHDR tag come first, so width starts
  // at byte 16 and height at byte 20, both big-endian. For 20000 the four bytes become 00 00 4E
  // 20. The chunk's checksum is not renewed; the tests expect the size to be the reason given.
  auto withSize = [&](unsigned w, unsigned h) {
    std::string b = png;
    for (int k = 0; k < 4; ++k) {
      b[16 + k] = static_cast<char>(w >> (24 - 8 * k));
      b[20 + k] = static_cast<char>(h >> (24 - 8 * k));
    }
    return b;
  };
  // Builds just enough JPEG to reach the frame header: start marker, one APP0 segment, then the
  // SOF0 marker with its length, the precision, and height before width, each in two big-endian
  // bytes. Zeros fill the rest of the segment.
  auto jpegHeader = [](unsigned w, unsigned h) {
    std::string b = "\xFF\xD8\xFF\xE0";
    b += std::string("\x00\x04\x00\x00", 4);  // an APP0 segment to walk past
    b += "\xFF\xC0";
    // The length is passed explicitly because the literal starts with a zero byte, at which a
    // plain C string would end.
    b += std::string("\x00\x11\x08", 3);
    b += static_cast<char>(h >> 8);
    b += static_cast<char>(h & 255);
    b += static_cast<char>(w >> 8);
    b += static_cast<char>(w & 255);
    return b + std::string(12, '\0');
  };
  // A 5x3 lossy WebP with alpha (libwebp's output: VP8X, ALPH, VP8), alpha i * 17 at pixel i.
  const std::string webp(
      "\x52\x49\x46\x46\x7C\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x58\x0A\x00\x00\x00\x10\x00\x00\x00\x04"
      "\x00"
      "\x00\x02\x00\x00\x41\x4C\x50\x48\x10\x00\x00\x00\x00\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB"
      "\xCC"
      "\xDD\xEE\x56\x50\x38\x20\x46\x00\x00\x00\xB0\x02\x00\x9D\x01\x2A\x05\x00\x03\x00\x01\x40\x26\x25\xA8"
      "\x02"
      "\x74\xBA\x01\xF8\x01\xF8\x80\xCE\x00\x03\x70\x92\x7A\x90\x00\xFE\xE6\xFA\x19\x45\xAB\x04\x9F\x87\x84"
      "\xE7"
      "\x27\x44\x5F\xFE\xA9\x96\xBE\xB9\x14\x8E\xC1\x73\xF4\x50\xFF\xD0\xF3\xD5\x97\xE5\x2F\x1E\x57\x2C\x80"
      "\x00"
      "\x00\x00",
      132);
  // The VP8X canvas fields follow 12 bytes of RIFF header, 8 of chunk header and 4 of flags: width
  // at byte 24 and height at 27, three little-endian bytes each, stored less one. A width of 8193
  // is written as 8192, that is 00 20 00.
  auto webpWithCanvas = [&](unsigned w, unsigned h) {
    std::string b = webp;
    for (int k = 0; k < 3; ++k) {
      b[24 + k] = static_cast<char>((w - 1) >> (8 * k));
      b[27 + k] = static_cast<char>((h - 1) >> (8 * k));
    }
    return b;
  };
  // Both size fields are filler that does not match the real length, so these strings serve only
  // for the header check and could not be decoded as pictures.
  auto webpChunk = [](const char* tag, std::string payload) {
    return "RIFF" + std::string(4, '\x40') + "WEBP" + tag + std::string(4, '\x20') + payload +
           std::string(8, '\0');
  };
  auto webpLossless = [&](unsigned w, unsigned h) {
    // After the 2F signature byte come 14 bits of width less one and then 14 bits of height less
    // one. The shift binds before the or, so height lands above width.
    const unsigned long bits = (w - 1) | static_cast<unsigned long>(h - 1) << 14;
    std::string p = "\x2F";
    for (int k = 0; k < 4; ++k) p += static_cast<char>(bits >> (8 * k));
    return webpChunk("VP8L", p);
  };
  auto webpLossy = [&](unsigned w, unsigned h) {
    // The lossy frame has a 3-byte tag, the start code 9D 01 2A, then width and height in two
    // little-endian bytes each. Here the real size is stored, not less one: 8193 is written as 01
    // 20.
    return webpChunk("VP8 ", std::string("\x10\x02\x00\x9D\x01\x2A", 6) + static_cast<char>(w & 255) +
                                 static_cast<char>(w >> 8) + static_cast<char>(h & 255) +
                                 static_cast<char>(h >> 8));
  };
  std::string error;
  // The unaltered file must decode first, so that the refusals further down can be put down to the
  // altered bytes.
  auto ok = pf::Image::fromBytes(png, &error);
  ASSERT_NE(ok, nullptr) << error;
  EXPECT_EQ(ok->width(), 4);
  // The page's pictures: WebP decodes with its alpha exact.
  auto fromWebp = pf::Image::fromBytes(webp, &error);
  ASSERT_NE(fromWebp, nullptr) << error;
  ASSERT_EQ(fromWebp->width(), 5);
  ASSERT_EQ(fromWebp->height(), 3);
  SDL_Surface* ws = fromWebp->surface();
  for (int i = 0; i < 15; ++i) {
    // Pixel i is at row i / 5 and column i % 5, four bytes each with alpha last. The final one, i
    // = 14, must have alpha 238.
    const uint8_t* px = static_cast<const uint8_t*>(ws->pixels) + (i / 5) * ws->pitch + (i % 5) * 4;
    EXPECT_EQ(px[3], i * 17) << "pixel " << i;
  }
  struct Case {
    std::string bytes;
    const char* says;
  };
  // The caps are separate: 8193x2 has few pixels but too long a side, while 8000x5001 passes on
  // its sides and fails on its 40,008,000 pixels. A zero side is refused with the same message.
  // The cut-off rows end before the size can be read, and each expects its own reason.
  const Case refused[] = {
      {withSize(20000, 20000), "over the cap"},
      {withSize(8193, 2), "over the cap"},
      {withSize(8000, 5001), "over the cap"},  // 40 million pixels and a few more
      {withSize(0, 10), "over the cap"},
      {jpegHeader(30000, 100), "over the cap"},
      {jpegHeader(60000, 60000), "over the cap"},
      {png.substr(0, 20), "header chunk"},
      {std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), "frame header"},
      // One over a cap: WebP stores the extended and lossless sizes less one.
      {webpWithCanvas(8193, 1), "over the cap"},
      {webpWithCanvas(2, 8193), "over the cap"},
      {webpWithCanvas(8000, 5001), "over the cap"},
      {webpLossless(8193, 1), "over the cap"},
      {webpLossless(1, 8193), "over the cap"},
      {webpLossy(8193, 1), "over the cap"},
      {webpLossy(1, 8193), "over the cap"},
      {webp.substr(0, 16), "WebP without"},
      {"GIF89a....", "not a PNG, JPEG or WebP"},
  };
  // Read from a file as it decodes, a picture passes the same checks.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("mv-picture-" + std::to_string(::getpid()));
  auto fromFile = [&](const std::string& bytes) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Truncating lets each case reuse the one path.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    error.clear();
    return pf::Image::fromFile(file.string(), &error);
  };
  auto okFromFile = fromFile(png);
  ASSERT_NE(okFromFile, nullptr) << error;
  EXPECT_EQ(okFromFile->width(), 4);
  for (const Case& c : refused) {
    // The error string is shared by all calls, so it is emptied first; otherwise a message left
    // from the case before could satisfy the check.
    error.clear();
    EXPECT_EQ(pf::Image::fromBytes(c.bytes, &error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(fromFile(c.bytes), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << "from a file: " << error;
  }
  std::filesystem::remove(file);
  // The same path again, now removed, so the reason must be the failed opening and not the
  // content.
  EXPECT_EQ(pf::Image::fromFile(file.string(), &error), nullptr);
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(DisplayText, AlignmentPlacesTheTextInsideItsBox) {
  // The system font from the build's dependency list; skipped where it is absent.
  SDL_RWops* rw = SDL_RWFromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
  if (!rw) GTEST_SKIP() << "no DejaVu font";
  std::string bytes;
  char buf[4096];
  // A font file holds zero bytes, so each piece is appended with its count. The loop ends when a
  // read returns 0.
  for (size_t n; (n = SDL_RWread(rw, buf, 1, sizeof buf)) > 0;) bytes.append(buf, n);
  SDL_RWclose(rw);
  auto font = pf::Font::fromBytes(bytes);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(pf::Font::fromBytes("garbage"), nullptr);

  pf::TextField t(font, 20, 0xffffff);
  t.setText("Hi");
  double shortW = t.textWidth();
  t.setText("Hi there");
  EXPECT_GT(t.textWidth(), shortW);
  EXPECT_GT(t.textHeight(), 10);
  // Until a width is set, the field is as wide as its text; afterwards the set width counts, even
  // though the text is narrower.
  EXPECT_NEAR(t.width(), t.textWidth(), Eps);
  t.setWidth(400);
  EXPECT_NEAR(t.width(), 400, Eps);
  // Right-aligned text sits at the right end of the box.
  t.setAlign(pf::TextField::Align::Right);
  EXPECT_TRUE(t.hitContent({399, 5}));
  t.setText("two\nlines");
  // One line of size 20 would not be expected to pass 30, so this holds only if the line break
  // really starts a second line.
  EXPECT_GT(t.textHeight(), 1.5 * 20);
}

// The advertisement stand-ins are cards on the process stage.
class AdCards : public ::testing::Test {
 protected:
  // Options and stage belong to the whole process, so a test that left them changed would affect
  // the tests after it. The options are copied here and put back in TearDown, which also
  // reactivates the stage and forgets any press in progress.
  void SetUp() override { saved_ = pf::options(); }
  void TearDown() override {
    pf::options() = saved_;
    pf::stage().activate();
    pf::stage().resetPointer();
  }
  // Time for the cards is counted in frames of the process stage, so tests move it forward without
  // waiting.
  static void frames(int n) {
    for (int i = 0; i < n; ++i) pf::stage().runFrame();
  }

 private:
  pf::Options saved_;
};

TEST_F(AdCards, PreGameAdCompletesExactlyOnceAfterAboutTwoSeconds) {
  pf::options().noAds = false;
  pf::options().standInAds = true;
  // This node is never put on the stage. The card is attached to it, yet its countdown runs on the
  // process stage's frames.
  auto surface = std::make_shared<Node>();
  int done = 0;
  pf::showPreGameAd(surface.get(), "0123456789abcdef", [&] { ++done; });
  EXPECT_EQ(surface->numChildren(), 1u);
  // The callback is due on frame 120, two seconds at 60 frames a second. One frame earlier it must
  // not have run, and 200 frames later it must not have run again.
  frames(119);
  EXPECT_EQ(done, 0);
  frames(1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(surface->numChildren(), 0u);
  frames(200);
  EXPECT_EQ(done, 1);

  pf::options().noAds = true;
  // With advertisements off there is no card, but the callback still has to come, or a caller
  // waiting for it would never go on.
  pf::showPreGameAd(surface.get(), "0123456789abcdef", [&] { ++done; });
  EXPECT_EQ(surface->numChildren(), 0u);
  frames(3);
  EXPECT_EQ(done, 2);

  // The desktop's own service has no network: no card, nothing to wait for.
  pf::options().noAds = false;
  pf::options().standInAds = false;
  pf::showPreGameAd(surface.get(), "0123456789abcdef", [&] { ++done; });
  EXPECT_EQ(surface->numChildren(), 0u);
  frames(1);
  EXPECT_EQ(done, 3);
}

TEST_F(AdCards, TheDesktopServiceFailsToInitialiseAndShowsNothing) {
  pf::options().noAds = false;
  pf::options().standInAds = false;
  pf::Interstitial ads("unit-3");
  std::vector<std::string> events;
  ads.setListener(
      [&](const std::string& type, const std::string& data) { events.push_back(type + " " + data); });
  // Compared as a difference, since the process stage may already have children from elsewhere.
  const size_t before = pf::stage().numChildren();
  ads.initialise();
  ads.cache();
  frames(1);
  ads.show();
  frames(1);
  // Each request is answered by its own failure, in the order of the calls, and a failed show
  // neither adds a card nor deactivates the stage.
  EXPECT_EQ(events,
            (std::vector<std::string>{"initialisationFailed no advertisement network on the desktop",
                                      "cachingFailed not initialised", "showingFailed nothing cached"}));
  EXPECT_FALSE(ads.showing());
  EXPECT_TRUE(pf::stage().active());
  EXPECT_EQ(pf::stage().numChildren(), before);
}

TEST_F(AdCards, InterstitialReportsItsEventsAndDeactivatesWhileShown) {
  pf::options().noAds = false;
  pf::options().standInAds = true;
  pf::Interstitial ads("unit-1");
  std::vector<std::string> events;
  ads.setListener(
      [&](const std::string& type, const std::string& data) { events.push_back(type + " " + data); });
  // Asked for before anything is cached, so it fails, and its report must still come first in the
  // list below: reports keep the order of the calls.
  ads.show();  // nothing cached yet
  ads.initialise();
  ads.cache();
  EXPECT_TRUE(events.empty());  // reports come on a later frame
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"showingFailed nothing cached", "initialised unit-1",
                                              "interstitialCached unit-1"}));
  events.clear();
  size_t before = pf::stage().numChildren();
  // The card and the deactivation take effect at once, while the opened and shown reports wait for
  // the next frame.
  ads.show();
  EXPECT_TRUE(ads.showing());
  EXPECT_FALSE(pf::stage().active());
  EXPECT_EQ(pf::stage().numChildren(), before + 1);
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"interstitialOpened unit-1", "interstitialShown unit-1"}));
  events.clear();
  // A press and release on the card closes it, so pointer input must still get through while the
  // stage is inactive. The stage is active again immediately; the closed report follows a frame
  // later.
  pf::stage().pointerPress(300, 300);
  pf::stage().pointerRelease(300, 300);
  EXPECT_FALSE(ads.showing());
  EXPECT_TRUE(pf::stage().active());
  EXPECT_EQ(pf::stage().numChildren(), before);
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"interstitialClosed unit-1"}));

  // With advertisements off nothing is cached, so nothing is shown.
  events.clear();
  // The service was initialised while advertisements were on, so this shows that the option is
  // looked at again on each caching request.
  pf::options().noAds = true;
  ads.cache();
  frames(1);
  ads.show();
  frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"cachingFailed advertisements are off",
                                              "showingFailed nothing cached"}));
  EXPECT_TRUE(pf::stage().active());
}

TEST_F(AdCards, ReportsPendingForAGoneServiceAreDropped) {
  pf::options().noAds = false;
  // Declared outside the block, so the counter would still be there if a late report did arrive.
  int heard = 0;
  {
    pf::Interstitial ads("unit-2");
    ads.setListener([&](const std::string&, const std::string&) { ++heard; });
    // Leaves a report waiting for the next frame, and the service is destroyed before that frame
    // runs. The pending report must neither reach the listener nor touch the destroyed object.
    ads.initialise();
  }
  frames(2);
  EXPECT_EQ(heard, 0);
}

}  // namespace
