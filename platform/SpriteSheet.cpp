// Texture atlases and batched sprite-sheet layers.
#include "platform/SpriteSheet.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Xml.h"

namespace pf {

// ---------------------------------------------------------------- Atlas

namespace {

// Reads an integer attribute; packers sometimes write "12.0", which counts.
bool intAttr(const pugi::xml_node& n, const char* name, int& out) {
  // The value is parsed as a double and must use up the whole string, so "12px" or a leading space
  // fails, while "12.5" passes and rounds to 13.
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return false;
  const char* s = a.value();
  const char* end = s + std::strlen(s);
  double v = 0;
  auto r = std::from_chars(s, end, v);
  // The 1e9 limit keeps the rounded value inside int. On failure out is left as it was, which
  // keeps the defaults of the optional attributes.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || std::fabs(v) > 1e9) return false;
  out = static_cast<int>(std::lround(v));
  return true;
}

}  // namespace

// All or nothing: the first bad SubTexture fails the whole atlas, and its message goes to error
// when one was given. The image is stored unchecked, so users of image_ test it for null.
std::shared_ptr<Atlas> Atlas::create(std::shared_ptr<Image> image, const std::string& xml,
                                     std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<Atlas> {
    if (error) *error = "atlas: " + why;
    return nullptr;
  };
  pugi::xml_document doc;
  std::string xmlError;
  if (!parseXml(xml, doc, &xmlError)) return fail(xmlError);
  const pugi::xml_node root = doc.document_element();
  if (!root) return fail("no root element");

  auto atlas = std::shared_ptr<Atlas>(new Atlas());
  atlas->image_ = std::move(image);
  int index = 0;
  for (const pugi::xml_node& n : root.children("SubTexture")) {
    AtlasFrame f;
    const pugi::xml_attribute name = n.attribute("name");
    // Built before the name is checked, so that even a nameless entry can be found by its position
    // in the document.
    const std::string which =
        "SubTexture " + std::to_string(index) + (name ? " \"" + std::string(name.value()) + "\"" : "");
    if (!name) return fail(which + " has no name");
    f.name = name.value();
    for (auto [attr, field] :
         {std::pair{"x", &f.x}, {"y", &f.y}, {"width", &f.width}, {"height", &f.height}}) {
      if (!intAttr(n, attr, *field)) return fail(which + ": missing or bad " + attr);
    }
    if (f.width < 0 || f.height < 0) return fail(which + ": negative size");
    // The untrimmed box defaults to the rectangle itself.
    f.frameWidth = f.width;
    f.frameHeight = f.height;
    for (auto [attr, field] : {std::pair{"frameX", &f.frameX},
                               {"frameY", &f.frameY},
                               {"frameWidth", &f.frameWidth},
                               {"frameHeight", &f.frameHeight}}) {
      // These four are optional: an absent one keeps its default, but one that is present and
      // malformed still fails the atlas.
      if (n.attribute(attr) && !intAttr(n, attr, *field)) return fail(which + ": bad " + attr);
    }
    atlas->frames_.push_back(std::move(f));
    ++index;
  }
  return atlas;
}

// The order is that of the XML, not of the names, and SLClip plays its frames in that order. An
// empty prefix matches every frame.
std::vector<int> Atlas::framesWithPrefix(const std::string& prefix) const {
  std::vector<int> out;
  for (size_t i = 0; i < frames_.size(); ++i) {
    if (frames_[i].name.compare(0, prefix.size(), prefix) == 0) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Fills a per-frame cache on demand, hence the mutable members. The caller must pass a valid
// index, since i is not checked here.
const Atlas::Shape& Atlas::shape(int i) const {
  if (shapes_.size() != frames_.size()) {
    shapes_.assign(frames_.size(), Shape{});
    shapeKnown_.assign(frames_.size(), false);
  }
  const auto k = static_cast<size_t>(i);
  if (!shapeKnown_[k]) {
    const AtlasFrame& f = frames_[k];
    const SDL_Surface* s = image_ ? image_->surface() : nullptr;
    shapes_[k].hull = pf::opaqueHull(s, f.x, f.y, f.width, f.height);
    shapes_[k].core = pf::opaqueCore(s, f.x, f.y, f.width, f.height);
    shapeKnown_[k] = true;
  }
  return shapes_[k];
}

// ---------------------------------------------------------------- sprite tree

void SLNode::removeFromParent() {
  // The parent may hold the last reference, so this node can be gone when the call returns.
  if (parent_) parent_->removeChild(this);
}

SLGroup::~SLGroup() {
  // parent_ is a plain pointer, so a child that outlives the group would otherwise point at freed
  // memory.
  for (const auto& c : children_) c->parent_ = nullptr;
}

// The largest index is clamped to the end of the list by addChildAt, which makes this an append.
void SLGroup::addChild(SLNodePtr child) { addChildAt(std::move(child), std::numeric_limits<size_t>::max()); }

void SLGroup::addChildAt(SLNodePtr child, size_t index) {
  if (!child) return;
  // A group inside itself would be drawn forever.
  for (const SLNode* p = this; p; p = p->parent()) {
    // The walk starts at this group and climbs through its ancestors, so adding a group to itself
    // or to one of its own descendants is refused before anything has changed.
    if (p == child.get()) {
      log("SpriteLayer: a group cannot be put inside itself");
      return;
    }
  }
  // Detaching comes before the clamp below, because a child already in this group shortens the
  // list as it leaves. With A, B, C, putting A at 3 leaves B, C, clamps 3 to 2 and gives B, C, A.
  // The child parameter keeps the node alive meanwhile.
  if (child->parent_) child->parent_->removeChild(child.get());
  child->parent_ = this;
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

void SLGroup::removeChild(SLNode* child) {
  const int i = childIndex(child);
  if (i < 0) return;
  // Must precede the erase, which may destroy the child.
  child->parent_ = nullptr;
  children_.erase(children_.begin() + i);
}

void SLGroup::removeChildren() {
  for (const auto& c : children_) c->parent_ = nullptr;
  children_.clear();
}

int SLGroup::childIndex(const SLNode* child) const {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

SLSprite::SLSprite(std::shared_ptr<Atlas> atlas, const std::string& name) : atlas_(std::move(atlas)) {
  // Frames are looked up once, here. With a null atlas or no match the list stays empty,
  // atlasFrame() gives -1 and the layer skips the sprite.
  if (atlas_) frames_ = atlas_->framesWithPrefix(name);
  if (frames_.empty()) log("SpriteLayer: no atlas frame begins with \"" + name + "\"");
}

int SLSprite::atlasFrame() const { return frames_.empty() ? -1 : frames_.front(); }

// Time runs from construction, not from when the clip joins a layer or is first drawn.
SLClip::SLClip(std::shared_ptr<Atlas> atlas, const std::string& name, double fps, bool loop)
    : SLSprite(std::move(atlas), name), loop(loop), fps(fps), startMs_(clock().nowMs()), playing_(true) {}

namespace {
// Slack so that a frame boundary met exactly on the 60 Hz clock counts.
constexpr double kFrameEps = 1e-9;
}  // namespace

void SLClip::play() {
  if (isPlaying()) return;
  // The frame has to be read before startMs_ moves, as it depends on the time passed. After a clip
  // played once has ended this is its last frame, which is then shown for one more frame's time.
  startFrame_ = currentFrame();
  startMs_ = clock().nowMs();
  playing_ = true;
}

void SLClip::stop() {
  // Taken while playing_ still holds: once it is false, currentFrame() returns startFrame_ itself
  // and the progress since the start would be lost.
  startFrame_ = currentFrame();
  playing_ = false;
}

// The end of a clip played once is worked out from the clock; playing_ stays true after it. Code
// that needs to know whether the clip has ended must ask here and not read the flag.
bool SLClip::isPlaying() const {
  if (!playing_) return false;
  // A looping clip, one without frames and one with a rate that is not positive have no end to
  // reach.
  if (loop || frames_.empty() || !(fps > 0)) return true;
  // Not clamped, unlike currentFrame(), so the count can pass the last frame. Four frames at 10
  // fps reach frame 3 at 300 ms and 4 at 400 ms, so the last frame gets its full 100 ms before
  // this turns false.
  const double shown = startFrame_ + std::floor((clock().nowMs() - startMs_) * fps / 1000.0 + kFrameEps);
  return shown < numFrames();
}

void SLClip::setFrame(int i) {
  // The inner max keeps the upper bound at 0 for an empty clip, since std::clamp needs its bounds
  // in order.
  startFrame_ = std::clamp(i, 0, std::max(0, numFrames() - 1));
  // Restarting the clock gives the chosen frame its full time.
  startMs_ = clock().nowMs();
}

int SLClip::currentFrame() const {
  const int n = numFrames();
  if (n == 0) return 0;
  if (!playing_ || !(fps > 0)) return std::clamp(startFrame_, 0, n - 1);
  // A clock reading before startMs_ counts as no time passed, so the frame never goes below
  // startFrame_.
  const double elapsed = std::max(0.0, clock().nowMs() - startMs_);
  const double f = startFrame_ + std::floor(elapsed * fps / 1000.0 + kFrameEps);
  // With 4 frames at 10 fps, starting at 2, 350 ms gives 2 + 3 = 5, which wraps to 1. Wrapping and
  // clamping are done in double, so a long run cannot overflow int before the cast.
  if (loop) return static_cast<int>(std::fmod(f, static_cast<double>(n)));
  return static_cast<int>(std::min(f, static_cast<double>(n - 1)));
}

// Turns the position within the clip into an index into the atlas's own frame list.
int SLClip::atlasFrame() const { return frames_.empty() ? -1 : frames_[static_cast<size_t>(currentFrame())]; }

// ---------------------------------------------------------------- the layer

namespace {

// Scales first, then rotates, then moves to (x, y), so a node's position is not affected by its
// own scale or rotation.
Affine localOf(const SLNode& n) {
  const double c = std::cos(n.rotation), s = std::sin(n.rotation);
  Affine m;
  m.a = c * n.scaleX;
  m.b = s * n.scaleX;
  m.c = -s * n.scaleY;
  m.d = c * n.scaleY;
  m.tx = n.x;
  m.ty = n.y;
  return m;
}

// p after q, written out here so the walk does not depend on call order.
Affine compose(const Affine& p, const Affine& q) {
  Affine m;
  m.a = p.a * q.a + p.c * q.b;
  m.b = p.b * q.a + p.d * q.b;
  m.c = p.a * q.c + p.c * q.d;
  m.d = p.b * q.c + p.d * q.d;
  // The child's offset passes through the parent's matrix: under a parent at x = 10 with scale 2,
  // a child at x = 5 lands at 20.
  m.tx = p.a * q.tx + p.c * q.ty + p.tx;
  m.ty = p.b * q.tx + p.d * q.ty + p.ty;
  return m;
}

}  // namespace

// The display node of a layer: it draws what the last render() gathered.
class SpriteLayer::LayerView : public Node {
 public:
  // A run of consecutive quads with the same image. The first positions count over the whole
  // layer, and the same ranges serve vertices_ and drawn_.
  struct Batch {
    std::shared_ptr<Image> image;
    int firstVertex = 0;
    int numVertices = 0;
    int firstIndex = 0;
    int numIndices = 0;
  };

  void begin() {
    vertices_.clear();
    indices_.clear();
    quads_.clear();
    batches_.clear();
    sprites_ = 0;
    bounds_ = {};
    // Inverted limits, so that the first corner gathered sets both ends.
    minX_ = minY_ = std::numeric_limits<double>::infinity();
    maxX_ = maxY_ = -std::numeric_limits<double>::infinity();
  }

  // Walks the tree depth first, passing the combined transform and alpha down. A hidden or fully
  // transparent group drops its whole subtree, and the order of the visits is the drawing order.
  void gather(const SLNode& n, const Affine& parent, double parentAlpha) {
    if (!n.visible) return;
    const double alpha = parentAlpha * n.alpha;
    // Written as a negation so that a NaN alpha is dropped too.
    if (!(alpha > 0)) return;
    const Affine m = compose(parent, localOf(n));
    if (auto* g = dynamic_cast<const SLGroup*>(&n)) {
      for (const auto& c : g->children()) gather(*c, m, alpha);
      return;
    }
    if (auto* s = dynamic_cast<const SLSprite*>(&n)) addSprite(*s, m, alpha);
  }

  void end() {
    // With no sprites the limits are still infinite, so the empty bounds set by begin() stand.
    if (sprites_ > 0) bounds_ = {minX_, minY_, maxX_ - minX_, maxY_ - minY_};
    // What the gathered sprites show, hashed once a gathering rather than every frame.
    FrameHash h;
    h.addBytes(vertices_.data(), vertices_.size() * sizeof(SDL_Vertex));
    h.addBytes(indices_.data(), indices_.size() * sizeof(indices_[0]));
    // Images enter the hash by address, so a switch of image shows even when the vertices are
    // equal.
    for (const Batch& b : batches_) h.add(static_cast<const void*>(b.image.get()));
    contentHash_ = h.value;
  }

  size_t sprites() const { return sprites_; }
  size_t batches() const { return batches_.size(); }

  Rect contentBounds() const override { return bounds_; }

 protected:
  // Changes in the sprite tree reach this hash only through the next render().
  void hashContent(FrameHash& h) const override { h.add(contentHash_); }

  void renderContent(RenderContext& ctx, const Affine& t, double alpha) override {
    if (!ctx.renderer || batches_.empty()) return;
    clearIfPending(ctx);
    // The gathered vertices stay untouched, so one gathering can be drawn again and again under
    // different transforms and alphas.
    drawn_.resize(vertices_.size());
    for (size_t i = 0; i < vertices_.size(); ++i) {
      const SDL_Vertex& v = vertices_[i];
      SDL_Vertex& d = drawn_[i];
      const Point p = t.apply({v.position.x, v.position.y});
      d.position = {static_cast<float>(p.x), static_cast<float>(p.y)};
      d.color = v.color;
      d.color.a = static_cast<Uint8>(std::lround(std::clamp(v.color.a * alpha, 0.0, 255.0)));
      d.tex_coord = v.tex_coord;
    }
    if (ctx.softwareTarget)
      for (const Batch& b : batches_) b.image->followFormat(ctx.softwareTarget);
    // The first batch's surface decides the path for the whole layer.
    if (useSoftwarePath(ctx.softwareTarget, batches_.front().image->surface())) {
      renderSoftware(ctx);
      return;
    }
    for (const Batch& b : batches_) {
      SDL_Texture* tex = b.image->texture(ctx.renderer, true);
      if (!tex) continue;
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      // The vertex pointer is moved to the start of the batch, which is why the indices count from
      // there.
      SDL_RenderGeometry(ctx.renderer, tex, drawn_.data() + b.firstVertex, b.numVertices,
                         indices_.data() + b.firstIndex, b.numIndices);
      ctx.drawCalls += 1;
    }
  }

 private:
  // Straight into the software target, quad by quad in drawing order; one
  // draw call a batch, as the renderer would count it. What a later quad's
  // opaque middle covers (a ball over its shadow and its neighbours) is left
  // out of the quads before it, where that pays: that quad sets those
  // pixels alone.
  void renderSoftware(RenderContext& ctx) {
    // SDL may still hold queued drawing for this target; it has to land before pixels are written
    // directly, or it would come out on top of them.
    SDL_RenderFlush(ctx.renderer);
    SDL_Surface* target = ctx.softwareTarget;
    const bool covering = coversPay();
    soft_.resize(quads_.size());
    covers_.reset(quads_.size(), target->h);
    // Two passes are needed: a quad must know what later quads cover, so all the covers are
    // collected before the first pixel is written.
    for (const Batch& b : batches_) {
      for (int v = b.firstVertex; v < b.firstVertex + b.numVertices; v += 4) {
        // A sprite adds exactly four vertices and one entry in quads_, so vertex 8 belongs to quad
        // 2.
        const auto i = static_cast<size_t>(v / 4);
        const SDL_Vertex* d = drawn_.data() + v;
        const QuadSource& from = quads_[i];
        SoftQuad& q = soft_[i];
        // Three corners are enough, as an affine transform keeps the quad a parallelogram. Corner
        // 2 is left out.
        q.x0 = d[0].position.x;
        q.y0 = d[0].position.y;
        q.x1 = d[1].position.x;
        q.y1 = d[1].position.y;
        q.x3 = d[3].position.x;
        q.y3 = d[3].position.y;
        q.sx = from.x;
        q.sy = from.y;
        q.sw = from.w;
        q.sh = from.h;
        q.alpha = d[0].color.a;
        // These point into quads_, so they hold only until the next gathering.
        q.hull = &from.shape.hull;
        q.core = &from.shape.core;
        if (covering) coverOf(target, b.image->surface(), q, covers_.cover(i));
      }
    }
    covers_.index();
    for (const Batch& b : batches_) {
      const SDL_Surface* src = b.image->surface();
      for (int v = b.firstVertex; v < b.firstVertex + b.numVertices; v += 4) {
        const auto i = static_cast<size_t>(v / 4);
        // Without covering the list stays empty and nothing is left out of the quad.
        later_.clear();
        if (covering) covers_.after(i, soft_[i], later_);
        // The layers ask for smooth textures, as on the accelerated renderers.
        softwareBlit(target, src, soft_[i], true, true, later_);
      }
      ctx.drawCalls += 1;
    }
  }

  void addSprite(const SLSprite& s, const Affine& m, double alpha) {
    const int idx = s.atlasFrame();
    const auto& atlas = s.atlas();
    if (idx < 0 || !atlas || !atlas->image()) return;
    const AtlasFrame& f = atlas->frames()[static_cast<size_t>(idx)];
    const auto& image = atlas->image();
    const double iw = image->width(), ih = image->height();
    if (iw <= 0 || ih <= 0) return;

    // Centred on the untrimmed box; the packed rectangle sits at
    // (-frameX, -frameY) inside it.
    const double left = -f.frameWidth / 2.0 - f.frameX;
    const double top = -f.frameHeight / 2.0 - f.frameY;
    // For an untrimmed width of 40, a packed width of 30 and frameX of -5, left is -20 + 5 = -15
    // and right is 15.
    const double right = left + f.width, bottom = top + f.height;
    const float u0 = static_cast<float>(f.x / iw), v0 = static_cast<float>(f.y / ih);
    const float u1 = static_cast<float>((f.x + f.width) / iw), v1 = static_cast<float>((f.y + f.height) / ih);

    // A change of texture starts a new draw call; the order stays as drawn.
    if (batches_.empty() || batches_.back().image != image) {
      // Only the latest batch can be extended, so sprites with images A, B, A need three batches.
      // The image comes from the sprite's own atlas, not from the layer's.
      Batch b;
      b.image = image;
      b.firstVertex = static_cast<int>(vertices_.size());
      b.firstIndex = static_cast<int>(indices_.size());
      batches_.push_back(std::move(b));
    }
    Batch& b = batches_.back();
    // Read before the count grows: the second quad of a batch has base 4 and gets the indices 4,
    // 5, 6, 4, 6, 7.
    const int base = b.numVertices;
    // White leaves the texture's colours as they are, and only alpha varies: 0.5 becomes 128.
    // Clamping waits until here, so a group at 2 over a sprite at 0.5 comes out fully opaque.
    const SDL_Color color{255, 255, 255, static_cast<Uint8>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255))};
    const double corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float uvs[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    for (int k = 0; k < 4; ++k) {
      const Point p = m.apply({corners[k][0], corners[k][1]});
      vertices_.push_back(
          {{static_cast<float>(p.x), static_cast<float>(p.y)}, color, {uvs[k][0], uvs[k][1]}});
      minX_ = std::min(minX_, p.x);
      minY_ = std::min(minY_, p.y);
      maxX_ = std::max(maxX_, p.x);
      maxY_ = std::max(maxY_, p.y);
    }
    for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
    // The shape is copied, and exactly one entry is added per four vertices, which
    // renderSoftware() counts on.
    quads_.push_back({static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.width),
                      static_cast<float>(f.height), atlas->shape(idx)});
    b.numVertices += 4;
    b.numIndices += 6;
    ++sprites_;
  }

  // Reused from frame to frame: clear() keeps the capacity.
  std::vector<SDL_Vertex> vertices_;  // layer coordinates, gathered by render()
  std::vector<SDL_Vertex> drawn_;     // the same, in the renderer's coordinates
  std::uint64_t contentHash_ = 0;     // of the last gathering
  std::vector<int> indices_;          // per batch, relative to its first vertex
  // Per quad, for drawing in software: its atlas rectangle and where it has
  // alpha and where none; the quads as drawn last and what they cover.
  struct QuadSource {
    float x, y, w, h;
    Atlas::Shape shape;
  };
  std::vector<QuadSource> quads_;
  std::vector<SoftQuad> soft_;
  LaterCovers covers_;
  std::vector<const Cover*> later_;
  std::vector<Batch> batches_;
  size_t sprites_ = 0;
  Rect bounds_;
  double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
};

// The view shows nothing until the first render().
SpriteLayer::SpriteLayer(std::shared_ptr<Atlas> atlas)
    : atlas_(std::move(atlas)), root_(std::make_shared<SLGroup>()), view_(std::make_shared<LayerView>()) {
  // The layer only shows; presses go to what lies under or above it.
  view_->mouseEnabled = false;
  view_->mouseChildren = false;
}

void SpriteLayer::render() {
  view_->begin();
  // Starts at the root itself, so the root's own position, scale, alpha and visibility apply to
  // the whole layer.
  view_->gather(*root_, Affine{}, 1.0);
  view_->end();
}

NodePtr SpriteLayer::view() const { return view_; }

// Leaves out sprites that were hidden, fully transparent or without a frame.
size_t SpriteLayer::spriteCount() const { return view_->sprites(); }

size_t SpriteLayer::batchCount() const { return view_->batches(); }

}  // namespace pf
