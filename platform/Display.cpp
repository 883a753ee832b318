/*
 * Keeps a tree of nodes, draws it, measures it and finds what lies under a point. Drawing carries
 * a transform and an alpha down from parent to child, in child order, so later children land on
 * top; hit testing takes a point down through the inverse transforms and asks the last child
 * first. Pictures go straight into a software surface or through SDL textures, and shapes go out
 * as triangles. They share the pending clear in RenderContext, which has to be settled before
 * anything is drawn over it. hashVisible walks the same tree to sum up what would be shown.
 */
#include "platform/Display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "platform/Log.h"
#include "platform/ScaledCopy.h"
#include "platform/SoftwareBlit.h"

namespace pf {

// ---- Affine ----

Affine Affine::operator*(const Affine& o) const {
  // The right-hand transform applies first: a scale of 2 times a shift of 5 gives tx = 2 * 5 = 10,
  // so the shift is scaled too.
  Affine r;
  r.a = a * o.a + c * o.b;
  r.b = b * o.a + d * o.b;
  r.c = a * o.c + c * o.d;
  r.d = b * o.c + d * o.d;
  r.tx = a * o.tx + c * o.ty + tx;
  r.ty = b * o.tx + d * o.ty + ty;
  return r;
}

Affine Affine::inverse() const {
  double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) {
    // A collapsed transform (scale 0) maps nothing back: every point becomes NaN and hits nothing.
    double n = std::numeric_limits<double>::quiet_NaN();
    return {n, n, n, n, n, n};
  }
  Affine r;
  r.a = d / det;
  r.b = -b / det;
  r.c = -c / det;
  r.d = a / det;
  // The shift is undone in the inverted axes: scale 2 with tx 10 gives a = 0.5 and tx = -(0.5 *
  // 10) = -5, which takes x = 10 back to 0.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

namespace {

Rect unite(const Rect& r, const Rect& o) {
  double x0 = std::min(r.x, o.x), y0 = std::min(r.y, o.y);
  double x1 = std::max(r.x + r.w, o.x + o.w), y1 = std::max(r.y + r.h, o.y + o.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// After a rotation any corner may be the outermost, so all four are mapped. The result is the
// upright box around them, which can be larger than the turned rectangle itself.
Rect transformRect(const Affine& m, const Rect& r) {
  Point p[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.w, r.y}), m.apply({r.x, r.y + r.h}),
                m.apply({r.x + r.w, r.y + r.h})};
  double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Point& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Adding 0.5 before the cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
Uint8 toByte(double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); }

SDL_Color colorOf(unsigned rgb, double alpha) {
  return SDL_Color{static_cast<Uint8>((rgb >> 16) & 0xff), static_cast<Uint8>((rgb >> 8) & 0xff),
                   static_cast<Uint8>(rgb & 0xff), toByte(alpha)};
}

SDL_Vertex vertex(const Affine& t, Point p, SDL_Color c, float u = 0, float v = 0) {
  Point q = t.apply(p);
  return SDL_Vertex{SDL_FPoint{static_cast<float>(q.x), static_cast<float>(q.y)}, c, SDL_FPoint{u, v}};
}

}  // namespace

void clearIfPending(RenderContext& ctx) {
  if (!ctx.clearPending || !ctx.renderer) return;
  // The flag drops with the first clear, so that later calls in the frame do not wipe what has
  // been drawn since.
  ctx.clearPending = false;
  SDL_SetRenderDrawColor(ctx.renderer, 0, 0, 0, 255);
  SDL_RenderClear(ctx.renderer);
}

// Tries a kept resample, then a direct blit into the surface, then a textured quad. A way that
// declines falls through to the next, and drawCalls goes up once for the one that draws.
void drawImageQuad(RenderContext& ctx, Image& image, bool smooth, const Affine& t, const Rect& src,
                   const Rect& dst, double alpha) {
  if (!ctx.renderer || alpha <= 0 || src.empty() || dst.empty()) return;
  const Uint8 a = toByte(alpha);
  // Alpha is judged after rounding, so 0.999 becomes 255 and still counts as a plain copy, which
  // may overwrite the target without blending.
  const bool copy = a == 255 && image.opaque();
  if (ctx.softwareTarget) image.followFormat(ctx.softwareTarget);
  if (useSoftwarePath(ctx.softwareTarget, image.surface())) {
    // What SDL has queued so far goes first, so the order stays as drawn.
    SDL_RenderFlush(ctx.renderer);
    // Three corners are enough, as an affine transform turns a rectangle into a parallelogram; the
    // fourth is p1 + p3 - p0.
    const Point p0 = t.apply({dst.x, dst.y}), p1 = t.apply({dst.x + dst.w, dst.y});
    const Point p3 = t.apply({dst.x, dst.y + dst.h});
    SoftQuad q;
    q.x0 = static_cast<float>(p0.x);
    q.y0 = static_cast<float>(p0.y);
    q.x1 = static_cast<float>(p1.x);
    q.y1 = static_cast<float>(p1.y);
    q.x3 = static_cast<float>(p3.x);
    q.y3 = static_cast<float>(p3.y);
    q.sx = static_cast<float>(src.x);
    q.sy = static_cast<float>(src.y);
    q.sw = static_cast<float>(src.w);
    q.sh = static_cast<float>(src.h);
    q.alpha = a;
    // An opaque copy over the whole target leaves nothing of the clear.
    if (copy && coversTarget(ctx.softwareTarget, q)) ctx.clearPending = false;
    // A kept resample does the clear in the same pass, as it copies.
    if (copy && drawScaledCopy(ctx.softwareTarget, image, q, smooth, ctx.clearPending)) {
      ctx.clearPending = false;
      ++ctx.drawCalls;
      return;
    }
    if (ctx.clearPending) {
      // The blit writes to the surface at once while SDL may only queue the clear. Without the
      // flush the clear could land later and erase the picture.
      clearIfPending(ctx);
      SDL_RenderFlush(ctx.renderer);
    }
    if (softwareBlit(ctx.softwareTarget, image.surface(), q, smooth, !copy)) {
      ++ctx.drawCalls;
      return;
    }
  }
  SDL_Texture* tex = image.texture(ctx.renderer, smooth);
  // Returning here pays no clear, so one still owed is left for the next drawing or the end of
  // renderStage.
  if (!tex) return;
  clearIfPending(ctx);
  // An opaque picture at full alpha needs no blending (much cheaper in software).
  SDL_SetTextureBlendMode(tex, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  float iw = static_cast<float>(image.width()), ih = static_cast<float>(image.height());
  // SDL_RenderGeometry wants texture positions as fractions: x 64 in a picture 256 wide is 0.25.
  float u0 = static_cast<float>(src.x) / iw, v0 = static_cast<float>(src.y) / ih;
  float u1 = static_cast<float>(src.x + src.w) / iw, v1 = static_cast<float>(src.y + src.h) / ih;
  SDL_Color c{255, 255, 255, a};
  SDL_Vertex v[4] = {vertex(t, {dst.x, dst.y}, c, u0, v0), vertex(t, {dst.x + dst.w, dst.y}, c, u1, v0),
                     vertex(t, {dst.x + dst.w, dst.y + dst.h}, c, u1, v1),
                     vertex(t, {dst.x, dst.y + dst.h}, c, u0, v1)};
  static const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(ctx.renderer, tex, v, 4, idx, 6);
  ++ctx.drawCalls;
}

// ---- Node ----

Node::~Node() {
  // Children held elsewhere outlive this node, and their raw parent_ would otherwise dangle.
  for (auto& c : children_)
    if (c && c->parent_ == this) c->parent_ = nullptr;
}

void Node::addChild(NodePtr child) {
  if (!child) return;
  size_t top = numChildren();
  // A child already here is taken out before it goes back in, so the top is one lower: with 3
  // children, moving one to the top uses index 2.
  if (child->parent_ == this) --top;
  addChildAt(std::move(child), top);
}

void Node::addChildAt(NodePtr child, size_t index) {
  if (!child) return;
  // A loop in the tree would make drawing and the walks along parent_ endless.
  if (child.get() == this || child->contains(this)) {
    log("Display: a node cannot be added below itself");
    return;
  }
  // The removal may shorten this very list, so the index is clamped after it and counts places
  // without the child. In a list of 3, moving the first to index 3 leaves 2 behind and inserts at
  // 2, the end.
  if (child->parent_) child->parent_->removeChild(child.get());
  index = std::min(index, children_.size());
  child->parent_ = this;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

void Node::removeChild(Node* child) {
  auto it =
      std::find_if(children_.begin(), children_.end(), [&](const NodePtr& c) { return c.get() == child; });
  if (it == children_.end()) return;
  // Keep the child alive until its parent link is cleared.
  NodePtr keep = *it;
  children_.erase(it);
  keep->parent_ = nullptr;
}

void Node::removeChildren() {
  std::vector<NodePtr> old;
  // The list is emptied before the children are let go, so anything their release sets off finds
  // no half-cleared list.
  old.swap(children_);
  for (auto& c : old) c->parent_ = nullptr;
}

void Node::removeFromParent() {
  // The parent may hold the last reference, so this node can be gone when the call returns.
  if (parent_) parent_->removeChild(this);
}

int Node::childIndex(const Node* child) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

void Node::setChildIndex(Node* child, size_t index) {
  int at = childIndex(child);
  if (at < 0) return;
  // Holds the child through the erase. The parent link stays, and the index counts the list
  // without the child, as in addChildAt.
  NodePtr keep = children_[static_cast<size_t>(at)];
  children_.erase(children_.begin() + at);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

bool Node::contains(const Node* n) const {
  for (; n; n = n->parent_)
    if (n == this) return true;
  return false;
}

Stage* Node::stage() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  // Gives null while the topmost node is not a Stage, as in a tree not yet attached to one.
  return dynamic_cast<Stage*>(const_cast<Node*>(n));
}

Affine Node::localTransform() const {
  double r = rotation * std::numbers::pi / 180.0;
  double cs = std::cos(r), sn = std::sin(r);
  // Exact quarter turns, so that 90 degrees does not leave 6e-17 residues in bounds.
  if (std::fmod(rotation, 90.0) == 0) {
    cs = std::round(cs);
    sn = std::round(sn);
  }
  // Scales first, then rotates, then moves. With rotation 90 and scaleX 2, a is 0 and b is 2, so
  // the local point (1, 0) lands at (x, y + 2).
  return Affine{cs * scaleX, sn * scaleX, -sn * scaleY, cs * scaleY, x, y};
}

Affine Node::globalTransform() const {
  Affine m = localTransform();
  // Each ancestor multiplies from the left, as its transform applies after those below it. The
  // topmost node's own transform is included.
  for (const Node* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
  return m;
}

Point Node::localToGlobal(Point p) const { return globalTransform().apply(p); }

Point Node::globalToLocal(Point p) const { return globalTransform().inverse().apply(p); }

// The caller's m must already hold this node's own transform if it is wanted. This node's visible
// flag is not looked at, only those of its descendants.
Rect Node::boundsThrough(const Affine& m) const {
  Rect r;
  // An empty rect must not seed the union: joining {0, 0, 0, 0} with {10, 10, 5, 5} would stretch
  // it to {0, 0, 15, 15}.
  bool any = false;
  auto add = [&](const Rect& b) {
    r = any ? unite(r, b) : b;
    any = true;
  };
  Rect own = contentBounds();
  if (!own.empty()) add(transformRect(m, own));
  for (const auto& c : children_) {
    if (!c->visible) continue;
    // Content is measured through the full transform in one go; boxing the box of each level again
    // would swell the result at every rotation.
    Rect cb = c->boundsThrough(m * c->localTransform());
    if (!cb.empty()) add(cb);
  }
  return r;
}

Rect Node::boundsInParent() const { return boundsThrough(localTransform()); }

// Asks only whether visible content lies under the point; mouseEnabled and mouseChildren play no
// part. hitLocal uses it for children that decline the pointer.
bool Node::hitsGeometry(Point local) const {
  if (hitContent(local)) return true;
  for (const auto& c : children_)
    if (c->visible && c->hitsGeometry(c->localTransform().inverse().apply(local))) return true;
  return false;
}

Node* Node::hitTest(Point stagePoint) {
  if (!visible) return nullptr;
  return hitLocal(globalToLocal(stagePoint));
}

Node* Node::hitLocal(Point local) {
  if (!visible) return nullptr;
  bool hit = false;
  if (mouseChildren) {
    for (size_t i = children_.size(); i-- > 0;) {
      Node* c = children_[i].get();
      if (!c->visible) continue;
      Point cl = c->localTransform().inverse().apply(local);
      // The search goes on after a declining child has set hit, so a lower sibling that does take
      // input wins over this node.
      if (Node* t = c->hitLocal(cl)) return t;
      // A child that takes no pointer input still makes its parent hit.
      if (!hit && c->hitsGeometry(cl)) hit = true;
    }
  } else {
    // With mouseChildren off the children only widen this node's own hit area, so their order does
    // not matter and the first match ends the search.
    for (const auto& c : children_)
      if (c->visible && c->hitsGeometry(c->localTransform().inverse().apply(local))) {
        hit = true;
        break;
      }
  }
  if (!hit) hit = hitContent(local);
  return hit && mouseEnabled ? this : nullptr;
}

void Node::dispatch(Event& e) {
  // A target that is already set stays, so an event passed on keeps the node it began at.
  if (!e.target) e.target = this;
  // The path is fixed before delivery, as listeners may change the tree; each
  // node is held alive while its listeners run.
  std::vector<std::pair<Node*, NodePtr>> path;
  // The lock gives null for a node that no shared_ptr owns, so the raw pointer travels beside it
  // and is the one used for delivery.
  path.emplace_back(this, weak_from_this().lock());
  if (e.bubbles)
    for (Node* p = parent_; p; p = p->parent_) path.emplace_back(p, p->weak_from_this().lock());
  for (auto& [n, keep] : path) {
    e.currentTarget = n;
    n->deliver(e);
    if (e.stopped) break;
  }
}

void Node::render(RenderContext& ctx, const Affine& parentTransform, double parentAlpha) {
  if (!visible) return;
  double a = parentAlpha * alpha;
  // Alphas multiply down the tree, 0.5 inside 0.5 giving 0.25, so nothing below a node at 0 could
  // show and the whole branch is skipped.
  if (a <= 0) return;
  Affine t = parentTransform * localTransform();
  renderContent(ctx, t, a);
  // A copy, so a node removed from the tree during drawing stays alive.
  for (size_t i = 0; i < children_.size(); ++i) {
    // The size is read again on each turn, so a list that shrinks during drawing is not overrun.
    NodePtr c = children_[i];
    c->render(ctx, t, a);
  }
}

void Node::hashVisible(FrameHash& h) const {
  h.add(static_cast<const void*>(this));
  if (!visible || alpha <= 0) {
    // Whatever changes below a hidden node leaves the hash alone, as none of it is drawn.
    h.add(std::uint64_t{0});
    return;
  }
  h.add(x);
  h.add(y);
  h.add(scaleX);
  h.add(scaleY);
  h.add(rotation);
  h.add(alpha);
  hashContent(h);
  // The count marks where this node's children end, so the same nodes nested differently feed the
  // hash a different sequence.
  h.add(static_cast<std::uint64_t>(children_.size()));
  for (const auto& c : children_) c->hashVisible(h);
}

void FrameHash::addBytes(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (; n >= 8; n -= 8, p += 8) {
    std::uint64_t w;
    // Copied rather than read through a cast pointer, as the data need not be aligned for 8-byte
    // reads.
    std::memcpy(&w, p, 8);
    add(w);
  }
  // The length goes in with the last bytes (an empty buffer may have no address).
  std::uint64_t tail = 0;
  if (n > 0) std::memcpy(&tail, p, n);
  // At most 7 bytes are left, so on a little-endian machine the top byte is free for their count.
  // The bytes {1} and {1, 0} give the same tail, but counts 1 and 2 keep them apart.
  add(tail ^ (static_cast<std::uint64_t>(n) << 56));
}

// ---- Bitmap ----

Rect Bitmap::contentBounds() const {
  if (!image) return {};
  return {0, 0, static_cast<double>(image->width()), static_cast<double>(image->height())};
}

// The whole rectangle counts, transparent pixels included.
bool Bitmap::hitContent(Point local) const { return contentBounds().contains(local.x, local.y); }

void Bitmap::hashContent(FrameHash& h) const {
  h.add(static_cast<const void*>(image.get()));
  // Smoothing takes bit 0 and the version the bits above: version 3 with smoothing on gives 6 | 1
  // = 7. A new version changes the hash even at the same image address.
  h.add(static_cast<std::uint64_t>(smoothing) |
        (image ? static_cast<std::uint64_t>(image->version()) << 1 : 0));
}

void Bitmap::renderContent(RenderContext& ctx, const Affine& t, double alpha) {
  if (!image) return;
  Rect r = contentBounds();
  drawImageQuad(ctx, *image, smoothing, t, r, r, alpha);
}

// ---- Shape ----

std::shared_ptr<Shape> Shape::rect(double x, double y, double w, double h, unsigned rgb, double fillAlpha) {
  auto s = std::make_shared<Shape>();
  s->kind = Kind::Rect;
  s->box = {x, y, w, h};
  s->color = rgb;
  s->fillAlpha = fillAlpha;
  return s;
}

std::shared_ptr<Shape> Shape::roundRect(double x, double y, double w, double h, double ellipseW,
                                        double ellipseH, unsigned rgb, double fillAlpha) {
  auto s = rect(x, y, w, h, rgb, fillAlpha);
  s->kind = Kind::RoundRect;
  // These are full widths and heights of the corner ellipse; cornerRadii halves them, so 20 means
  // a radius of 10.
  s->ellipseW = ellipseW;
  s->ellipseH = ellipseH;
  return s;
}

std::shared_ptr<Shape> Shape::circle(double cx, double cy, double radius, unsigned rgb, double fillAlpha) {
  // Only the surrounding box is kept: centre (50, 50) with radius 10 becomes {40, 40, 20, 20}. A
  // box that is not square is drawn and hit as an ellipse.
  auto s = rect(cx - radius, cy - radius, 2 * radius, 2 * radius, rgb, fillAlpha);
  s->kind = Kind::Circle;
  return s;
}

namespace {
// Corner radii of a round rect, limited to half the box like Flash does.
void cornerRadii(const Shape& s, double* rx, double* ry) {
  *rx = std::clamp(s.ellipseW / 2, 0.0, s.box.w / 2);
  *ry = std::clamp(s.ellipseH / 2, 0.0, s.box.h / 2);
}
}  // namespace

bool Shape::hitContent(Point p) const {
  if (!box.contains(p.x, p.y)) return false;
  switch (kind) {
    case Kind::Rect:
      return true;
    case Kind::Circle: {
      double rx = box.w / 2, ry = box.h / 2;
      double dx = (p.x - (box.x + rx)) / rx, dy = (p.y - (box.y + ry)) / ry;
      return dx * dx + dy * dy <= 1.0;
    }
    case Kind::RoundRect: {
      double rx, ry;
      cornerRadii(*this, &rx, &ry);
      // Without a radius on both axes the corners are square, and the division below would be by
      // zero.
      if (rx <= 0 || ry <= 0) return true;
      // Outside the corner squares the box is solid; inside them test the ellipse.
      double cx = std::clamp(p.x, box.x + rx, box.x + box.w - rx);
      double cy = std::clamp(p.y, box.y + ry, box.y + box.h - ry);
      // Measured from the nearest point of the inner box. With a 100 by 100 box at 0, 0 and radii
      // of 10, the point (2, 2) gives -0.8 twice, sum 1.28, a miss; (50, 2) gives 0 and -0.8, sum
      // 0.64, a hit.
      double dx = (p.x - cx) / rx, dy = (p.y - cy) / ry;
      return dx * dx + dy * dy <= 1.0;
    }
  }
  return false;
}

void Shape::hashContent(FrameHash& h) const {
  // The kind has the low 8 bits to itself, with the colour above them.
  h.add(static_cast<std::uint64_t>(kind) | static_cast<std::uint64_t>(color) << 8);
  for (double v : {box.x, box.y, box.w, box.h, ellipseW, ellipseH, fillAlpha}) h.add(v);
}

void Shape::renderContent(RenderContext& ctx, const Affine& t, double alpha) {
  double a = alpha * fillAlpha;
  if (!ctx.renderer || a <= 0 || box.empty()) return;
  SDL_Color c = colorOf(color, a);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  // The centre is vertex 0 and the outline starts at 1, so v must be empty on entry. The remainder
  // closes the ring: with 16 points the last triangle is 0, 16, 1.
  auto fan = [&](const std::vector<Point>& outline, Point centre) {
    v.push_back(vertex(t, centre, c));
    for (const Point& p : outline) v.push_back(vertex(t, p, c));
    int n = static_cast<int>(outline.size());
    for (int i = 0; i < n; ++i) {
      idx.push_back(0);
      idx.push_back(1 + i);
      idx.push_back(1 + (i + 1) % n);
    }
  };
  Point centre{box.x + box.w / 2, box.y + box.h / 2};
  if (kind == Kind::Rect) {
    v = {vertex(t, {box.x, box.y}, c), vertex(t, {box.x + box.w, box.y}, c),
         vertex(t, {box.x + box.w, box.y + box.h}, c), vertex(t, {box.x, box.y + box.h}, c)};
    idx = {0, 1, 2, 0, 2, 3};
  } else if (kind == Kind::Circle) {
    // More segments for bigger circles, within limits: a box of 100 gets 60, one of 20 would get
    // 12 and is raised to 16, one of 200 is cut from 120 to 96. The size is the local one, before
    // t scales it.
    int n = std::clamp(static_cast<int>(std::max(box.w, box.h) * 0.6), 16, 96);
    std::vector<Point> outline;
    for (int i = 0; i < n; ++i) {
      double ang = 2 * std::numbers::pi * i / n;
      outline.push_back({centre.x + box.w / 2 * std::cos(ang), centre.y + box.h / 2 * std::sin(ang)});
    }
    fan(outline, centre);
  } else {
    double rx, ry;
    cornerRadii(*this, &rx, &ry);
    std::vector<Point> outline;
    int seg = std::clamp(static_cast<int>(std::max(rx, ry) * 0.5), 3, 24);
    // Corners clockwise from the top right, each a quarter ellipse.
    const Point corners[4] = {{box.x + box.w - rx, box.y + ry},
                              {box.x + box.w - rx, box.y + box.h - ry},
                              {box.x + rx, box.y + box.h - ry},
                              {box.x + rx, box.y + ry}};
    for (int k = 0; k < 4; ++k) {
      // With y growing downwards, corner 0 sweeps from -90 degrees, its top, to 0, its right side.
      // Each arc ends where a straight edge begins, so joining the arcs in order draws the edges
      // as well.
      double start = -std::numbers::pi / 2 + k * std::numbers::pi / 2;
      for (int i = 0; i <= seg; ++i) {
        double ang = start + (std::numbers::pi / 2) * i / seg;
        outline.push_back({corners[k].x + rx * std::cos(ang), corners[k].y + ry * std::sin(ang)});
      }
    }
    fan(outline, centre);
  }
  // The clear has to be queued before the triangles or it would wipe them. No flush is needed
  // here, as drawImageQuad and renderStage flush before the surface is touched directly or read.
  clearIfPending(ctx);
  SDL_RenderGeometry(ctx.renderer, nullptr, v.data(), static_cast<int>(v.size()), idx.data(),
                     static_cast<int>(idx.size()));
  ++ctx.drawCalls;
}

}  // namespace pf
