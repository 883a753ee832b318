#include <algorithm>

#include "platform/Display.h"
#include "platform/Trace.h"

namespace pf {

Stage& stage() {
  // Never destroyed, so nodes of the game module are not torn down during exit
  // after the statics they refer to are gone.
  static Stage* s = new Stage;
  return *s;
}

Stage::Stage() { name = "stage"; }

ListenerId Stage::onFrame(std::function<void()> fn) {
  ListenerId id = nextFrameId_++;
  frameListeners_.push_back({id, std::make_shared<std::function<void()>>(std::move(fn))});
  return id;
}

void Stage::offFrame(ListenerId id) {
  std::erase_if(frameListeners_, [&](const FrameListener& l) { return l.id == id; });
}

Subscription Stage::subscribeFrame(std::function<void()> fn) {
  const ListenerId id = onFrame(std::move(fn));
  return Subscription(lifetime().watch(), [this, id] { offFrame(id); });
}

std::uint64_t Stage::visibleSignature(const Affine& root) const {
  FrameHash h;
  for (double v : {root.a, root.b, root.c, root.d, root.tx, root.ty}) h.add(v);
  hashVisible(h);
  return h.value;
}

void Stage::runFrame() {
  ++frames_;
  // Listeners may subscribe and unsubscribe while the frame runs: one removed
  // meanwhile is skipped, one added meanwhile first runs next frame.
  std::vector<FrameListener> snapshot = frameListeners_;
  for (const FrameListener& l : snapshot) {
    bool still = std::any_of(frameListeners_.begin(), frameListeners_.end(),
                             [&](const FrameListener& f) { return f.id == l.id; });
    if (still) (*l.fn)();
  }
}

Node* Stage::target(double x, double y) {
  Node* t = hitTest({x, y});
  // With nothing under the pointer the stage itself is the target, so stage
  // listeners hear every press and move.
  return t ? t : this;
}

void Stage::updateHover(Node* t) {
  auto* b = dynamic_cast<Button*>(t);
  auto old = overButton_.lock();
  if (old.get() == b) return;
  if (old) static_cast<Button*>(old.get())->pointerOver(false);
  overButton_.reset();
  if (b) {
    b->pointerOver(true);
    overButton_ = b->weak_from_this();
  }
}

namespace {
void send(Node* t, const char* type, double x, double y) {
  Event e(type, true);
  e.stageX = x;
  e.stageY = y;
  t->dispatch(e);
}
}  // namespace

void Stage::pointerMove(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  Node* t = target(x, y);
  NodePtr keep = t->weak_from_this().lock();
  updateHover(t);
  send(t, ev::MouseMove, x, y);
}

void Stage::pointerPress(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  Node* t = target(x, y);
  NodePtr keep = t->weak_from_this().lock();
  updateHover(t);
  pressOnStage_ = t == this;
  pressTarget_ = keep;
  if (auto* b = dynamic_cast<Button*>(t)) b->pointerDown();
  send(t, ev::MouseDown, x, y);
}

void Stage::pointerRelease(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  Node* t = target(x, y);
  NodePtr keep = t->weak_from_this().lock();
  NodePtr pressed = pressTarget_.lock();
  bool onStage = pressOnStage_;
  pressTarget_.reset();
  pressOnStage_ = false;
  updateHover(t);
  send(t, ev::MouseUp, x, y);
  if (auto* b = dynamic_cast<Button*>(pressed.get())) {
    // The button sends its own click: a press and a release both over it.
    b->pointerUp(t == b);
  } else if ((pressed && pressed.get() == t) || (onStage && t == this)) {
    send(t, ev::Click, x, y);
  }
}

void Stage::resetPointer() {
  pressTarget_.reset();
  pressOnStage_ = false;
  if (auto b = overButton_.lock()) static_cast<Button*>(b.get())->pointerOver(false);
  overButton_.reset();
}

void Stage::activate() {
  // Only changes are reported: a second activation in a row is no news.
  if (active_) return;
  active_ = true;
  trace("activate");
  Event e(ev::Activate);
  dispatch(e);
}

void Stage::deactivate() {
  if (!active_) return;
  active_ = false;
  trace("deactivate");
  Event e(ev::Deactivate);
  dispatch(e);
}

void Stage::key(int keyCode) {
  if (keyCode == KeyBack) trace("key", {{"key", jsonString("back")}});
  Event e(ev::KeyDown);
  e.keyCode = keyCode;
  dispatch(e);
}

void Stage::keyUp(int keyCode) {
  Event e(ev::KeyUp);
  e.keyCode = keyCode;
  dispatch(e);
}

void Stage::rightPress(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  Event e(ev::RightMouseDown);
  e.stageX = x;
  e.stageY = y;
  dispatch(e);
}

void Stage::rightRelease(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  Event e(ev::RightMouseUp);
  e.stageX = x;
  e.stageY = y;
  dispatch(e);
}

void Stage::wheel(double steps) {
  Event e(ev::MouseWheel);
  e.delta = steps;
  dispatch(e);
}

void Stage::padAxis(int axis, double value) {
  Event e(ev::PadAxis);
  e.keyCode = axis;
  e.delta = value;
  dispatch(e);
}

}  // namespace pf
