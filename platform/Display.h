// The display tree: nodes with transforms, pictures, shapes, text, buttons.
// Children are shared, as a node may be held by a field while it is off the
// tree and put back later; a parent link is a plain back-pointer.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/Events.h"
#include "platform/Image.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace pf {

struct Point {
  double x = 0;
  double y = 0;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const;  // this after o
  Affine inverse() const;
};

// What a draw call sees: the renderer (null when drawing is off) and counters.
struct RenderContext {
  SDL_Renderer* renderer = nullptr;
  // The RGBA32 or BGRA32 surface that renderer draws into when it is SDL's
  // software renderer on our frame (headless, or the window's own pixels,
  // in their order). Pictures are then drawn straight
  // into it: SDL's software triangle blitter is far too slow for turned quads.
  SDL_Surface* softwareTarget = nullptr;
  int drawCalls = 0;
  // The target's clear to black, asked for but not yet done: the first
  // drawing does it, unless that is an opaque picture covering the whole
  // target (the background), which makes it needless.
  bool clearPending = false;
};

// Does ctx's pending clear, if any; every drawing into ctx's target calls it first.
void clearIfPending(RenderContext& ctx);

// A running hash of what a frame would show: the loop draws a frame only
// when it differs from the last one drawn.
struct FrameHash {
  std::uint64_t value = 0x9E3779B97F4A7C15ull;
  void add(std::uint64_t v) {
    value = ((value << 5) | (value >> 59)) ^ v;
    value *= 0x100000001B3ull;
  }
  void add(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    add(bits);
  }
  void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
  void addBytes(const void* data, size_t n);
};

class Node;
using NodePtr = std::shared_ptr<Node>;

// Draws the src rectangle of an image (pixels) onto the local rectangle dst
// through t, modulated by alpha, as two triangles. Nothing without a renderer.
void drawImageQuad(RenderContext& ctx, Image& image, bool smooth, const Affine& t, const Rect& src,
                   const Rect& dst, double alpha);

// A display node; a plain Node is a container.
class Node : public EventDispatcher, public std::enable_shared_from_this<Node> {
 public:
  Node() = default;
  ~Node() override;

  // Transform and look. rotation is in degrees; alpha 0..1.
  double x = 0, y = 0;
  double scaleX = 1, scaleY = 1;
  double rotation = 0;
  double alpha = 1;
  bool visible = true;
  // Pointer input for this node itself and for its children.
  bool mouseEnabled = true;
  bool mouseChildren = true;
  std::string name;

  void setScale(double s) { scaleX = scaleY = s; }

  // Tree. addChild moves the child from its old parent and puts it on top.
  Node* parent() const { return parent_; }
  void addChild(NodePtr child);
  void addChildAt(NodePtr child, size_t index);
  // Removes a direct child; anything else is ignored.
  void removeChild(Node* child);
  void removeChildren();
  void removeFromParent();
  size_t numChildren() const { return children_.size(); }
  Node* childAt(size_t i) const { return children_.at(i).get(); }
  const std::vector<NodePtr>& children() const { return children_; }
  int childIndex(const Node* child) const;  // -1 if not a child
  void setChildIndex(Node* child, size_t index);
  bool contains(const Node* n) const;  // n is this node or below it
  // Stage this node hangs under, or null.
  class Stage* stage() const;

  // Geometry. localTransform is this node's own; the bounds are of the node
  // and its visible children in the parent's coordinates (Flash-like width).
  Affine localTransform() const;
  Affine globalTransform() const;
  Point localToGlobal(Point p) const;
  Point globalToLocal(Point p) const;
  Rect boundsInParent() const;
  double width() const { return boundsInParent().w; }
  double height() const { return boundsInParent().h; }

  // The node's own content box in local coordinates (empty for containers).
  virtual Rect contentBounds() const { return {}; }
  // True if the local point lies on this node's own content.
  virtual bool hitContent(Point /*local*/) const { return false; }
  // Topmost pointer-enabled node under a stage point, or null. Invisible
  // nodes are skipped; transparent ones (alpha 0) still count.
  virtual Node* hitTest(Point stagePoint);
  // True if the local point lies on the node's content or on a visible
  // descendant's, whatever their pointer flags.
  virtual bool hitsGeometry(Point local) const;
  // Bounds of the node and its visible descendants through m (m maps this
  // node's local coordinates); empty if there is nothing to bound.
  virtual Rect boundsThrough(const Affine& m) const;

  // Dispatch with bubbling through the parents when e.bubbles is set.
  void dispatch(Event& e) override;

  // Draws the node and its children (called by the stage each frame).
  virtual void render(RenderContext& ctx, const Affine& parentTransform, double parentAlpha);
  // Adds to h everything that render would draw: the transform and look of
  // this node and its visible descendants, their content and their order.
  virtual void hashVisible(FrameHash& h) const;

 protected:
  // Adds what renderContent would draw, beyond the node's transform and alpha.
  virtual void hashContent(FrameHash& /*h*/) const {}
  // Hit test with the point in this node's local coordinates (see hitTest).
  virtual Node* hitLocal(Point local);
  // Draws only the node's own content with the given transform and alpha.
  virtual void renderContent(RenderContext& /*ctx*/, const Affine& /*t*/, double /*alpha*/) {}

 private:
  Node* parent_ = nullptr;
  std::vector<NodePtr> children_;
};

// A picture. smoothing picks linear filtering.
class Bitmap : public Node {
 public:
  explicit Bitmap(std::shared_ptr<Image> image = nullptr, bool smoothing = false)
      : image(std::move(image)), smoothing(smoothing) {}
  std::shared_ptr<Image> image;
  bool smoothing = false;
  Rect contentBounds() const override;
  bool hitContent(Point local) const override;

 protected:
  void renderContent(RenderContext& ctx, const Affine& t, double alpha) override;
  void hashContent(FrameHash& h) const override;
};

// A filled rectangle, rounded rectangle or circle. Takes presses at any
// opacity, also at fill alpha 0.
class Shape : public Node {
 public:
  enum class Kind { Rect, RoundRect, Circle };
  static std::shared_ptr<Shape> rect(double x, double y, double w, double h, unsigned rgb, double fillAlpha);
  static std::shared_ptr<Shape> roundRect(double x, double y, double w, double h, double ellipseW,
                                          double ellipseH, unsigned rgb, double fillAlpha);
  static std::shared_ptr<Shape> circle(double cx, double cy, double radius, unsigned rgb, double fillAlpha);

  Kind kind = Kind::Rect;
  Rect box;             // rect / round rect; the circle's bounding box
  double ellipseW = 0;  // corner ellipse of a round rect
  double ellipseH = 0;
  unsigned color = 0;  // 0xRRGGBB
  double fillAlpha = 1;

  Rect contentBounds() const override { return box; }
  bool hitContent(Point local) const override;

 protected:
  void renderContent(RenderContext& ctx, const Affine& t, double alpha) override;
  void hashContent(FrameHash& h) const override;
};

// A single- or multi-line text in a TTF font. The texture is rebuilt only
// when the text or a property changes.
class TextField : public Node {
 public:
  enum class Align { Left, Center, Right };
  TextField(std::shared_ptr<Font> font, int size, unsigned rgb);

  void setText(const std::string& s);
  const std::string& text() const { return text_; }
  void setColor(unsigned rgb);
  void setSize(int size);
  void setAlign(Align a);
  // Box width for alignment (0: as wide as the text, left-aligned at x).
  void setWidth(double w);
  void setBold(bool b);
  double textWidth() const;   // width of the rendered text in units
  double textHeight() const;  // line height in units

  Rect contentBounds() const override;
  bool hitContent(Point local) const override;

 protected:
  void renderContent(RenderContext& ctx, const Affine& t, double alpha) override;
  void hashContent(FrameHash& h) const override;

 private:
  void rebuild() const;
  std::shared_ptr<Font> font_;
  int size_;
  unsigned color_;
  Align align_ = Align::Left;
  double boxWidth_ = 0;
  bool bold_ = false;
  std::string text_;
  mutable std::shared_ptr<Image> cache_;
  mutable bool dirty_ = true;
  mutable Align lineAlign_ = Align::Left;  // alignment the cached lines were laid out with
};

// A four-state button: up, over, down pictures and a hit area. A click is
// a press and a release both over the hit area.
class Button : public Node {
 public:
  Button(NodePtr up, NodePtr over, NodePtr down, NodePtr hit);
  enum class State { Up, Over, Down };
  State state() const { return state_; }
  NodePtr upState, overState, downState, hitState;
  // False: the button ignores the pointer (stays up, sends nothing).
  bool enabled = true;
  // The keyboard or pad highlight: drawn as the hover picture, a little larger.
  bool highlighted = false;
  static constexpr double HighlightScale = 1.08;
  // Clicks the button as a press and release over it would (keyboard, pad);
  // nothing while it is disabled or hidden.
  void press();

  Rect contentBounds() const override;
  bool hitContent(Point local) const override;
  Node* hitTest(Point stagePoint) override;
  bool hitsGeometry(Point local) const override;
  Rect boundsThrough(const Affine& m) const override;
  void render(RenderContext& ctx, const Affine& parentTransform, double parentAlpha) override;
  void hashVisible(FrameHash& h) const override;

  // Called by the stage's pointer routing.
  void pointerOver(bool over);
  void pointerDown();
  void pointerUp(bool over);  // sends click when over and pressed here

 protected:
  Node* hitLocal(Point local) override;

 private:
  Node* current() const;
  State state_ = State::Up;
  bool pressed_ = false;
};

// The root of the display: routes pointer input, sends the per-frame event,
// activation, deactivation and keys, and draws the tree.
class Stage : public Node {
 public:
  Stage();
  // The frame size in stage units (the shell's frame).
  double frameWidth = 960;
  double frameHeight = 640;

  // Per-frame listeners, run once per 60 Hz frame in order of subscription.
  ListenerId onFrame(std::function<void()> fn);
  void offFrame(ListenerId id);
  // A per-frame listener that stays while the returned handle does.
  [[nodiscard]] Subscription subscribeFrame(std::function<void()> fn);

  // Pointer input in stage units: hit-tests and dispatches mouseDown /
  // mouseMove / mouseUp (bubbling) and click on buttons and nodes.
  void pointerMove(double x, double y);
  void pointerPress(double x, double y);
  void pointerRelease(double x, double y);
  double pointerX() const { return pointerX_; }
  double pointerY() const { return pointerY_; }

  void activate();    // dispatches "activate" on the stage
  void deactivate();  // dispatches "deactivate" on the stage
  bool active() const { return active_; }
  void key(int keyCode);    // dispatches "keyDown" on the stage
  void keyUp(int keyCode);  // dispatches "keyUp" on the stage
  // The right button and the wheel, dispatched on the stage itself.
  void rightPress(double x, double y);
  void rightRelease(double x, double y);
  void wheel(double steps);
  void padAxis(int axis, double value);  // dispatches "padAxis" on the stage
  // Forgets the pointer state (pressed node, hovered button); for tests.
  void resetPointer();

  // Runs the frame listeners (the app calls this after timers and tweens).
  void runFrame();
  // A hash of what the stage would draw through root (see Node::hashVisible).
  std::uint64_t visibleSignature(const Affine& root) const;
  std::uint64_t frameCount() const { return frames_; }

 private:
  struct FrameListener {
    ListenerId id;
    std::shared_ptr<std::function<void()>> fn;
  };
  std::vector<FrameListener> frameListeners_;
  ListenerId nextFrameId_ = 1;
  std::uint64_t frames_ = 0;
  double pointerX_ = 0, pointerY_ = 0;
  std::weak_ptr<Node> pressTarget_;
  bool pressOnStage_ = false;  // the stage itself took the press (it is not held by a shared_ptr)
  std::weak_ptr<Node> overButton_;
  Node* target(double x, double y);
  void updateHover(Node* t);
  bool active_ = true;
};

// The one stage of the process (shared by the shell and the game module).
Stage& stage();

}  // namespace pf
