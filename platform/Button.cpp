/*
 * Shows one of up to three state pictures and turns a press that is released over the button into
 * a bubbling click. The pointer calls set state_ and pressed_, and current() reads the state
 * whenever the button is drawn or measured. Hits go by a picture of their own, whatever the state.
 * The state pictures are not in the child list, so bounds and hits apply their local transforms
 * here; ordinary children are drawn on top of them.
 */
#include "platform/Display.h"

namespace pf {

Button::Button(NodePtr up, NodePtr over, NodePtr down, NodePtr hit)
    : upState(std::move(up)),
      overState(std::move(over)),
      downState(std::move(down)),
      hitState(std::move(hit)) {}

// A missing down picture falls back to over, and a missing over picture to up, so null comes back
// only when there is no up picture.
Node* Button::current() const {
  Node* n = nullptr;
  if (state_ == State::Down) n = downState.get();
  if (state_ == State::Over || (state_ == State::Down && !n) || (state_ == State::Up && highlighted))
    n = overState.get();
  if (!n) n = upState.get();
  return n;
}

Rect Button::contentBounds() const { return boundsThrough(Affine{}); }

Rect Button::boundsThrough(const Affine& m) const {
  Node* n = current();
  if (!n || !n->visible) return {};
  return n->boundsThrough(m * n->localTransform());
}

bool Button::hitContent(Point local) const { return hitsGeometry(local); }

bool Button::hitsGeometry(Point local) const {
  // The hit picture is the whole hit area, even while it is never drawn.
  Node* h = hitState ? hitState.get() : upState.get();
  if (!h) return false;
  return h->hitsGeometry(h->localTransform().inverse().apply(local));
}

Node* Button::hitTest(Point stagePoint) {
  if (!visible) return nullptr;
  return hitLocal(globalToLocal(stagePoint));
}

Node* Button::hitLocal(Point local) {
  if (!visible || !mouseEnabled) return nullptr;
  return hitsGeometry(local) ? this : nullptr;
}

void Button::render(RenderContext& ctx, const Affine& parentTransform, double parentAlpha) {
  if (!visible) return;
  double a = parentAlpha * alpha;
  if (a <= 0) return;
  Affine t = parentTransform * localTransform();
  // The keyboard's highlight also stands out a little, as hover pictures are
  // often only a shade lighter; buttons are centred on their origins.
  if (highlighted && state_ == State::Up) t = t * Affine{HighlightScale, 0, 0, HighlightScale, 0, 0};
  if (Node* n = current()) n->render(ctx, t, a);
  for (size_t i = 0; i < children().size(); ++i) {
    NodePtr c = children()[i];
    c->render(ctx, t, a);
  }
}

// Sends a click without any pointer, so the button's own origin on the stage stands in for the
// position; state_ and pressed_ stay as they were.
void Button::press() {
  if (!enabled || !visible || !mouseEnabled) return;
  Event e(ev::Click, true);
  const Point c = localToGlobal({0, 0});
  e.stageX = c.x;
  e.stageY = c.y;
  dispatch(e);
}

void Button::pointerOver(bool over) {
  if (!enabled) {
    state_ = State::Up;
    pressed_ = false;
    return;
  }
  // pressed_ survives leaving the button, so a held pointer that comes back shows Down again.
  if (over)
    state_ = pressed_ ? State::Down : State::Over;
  else
    state_ = State::Up;
}

void Button::pointerDown() {
  if (!enabled) return;
  pressed_ = true;
  state_ = State::Down;
}

void Button::pointerUp(bool over) {
  bool wasPressed = pressed_;
  pressed_ = false;
  if (!enabled) {
    state_ = State::Up;
    return;
  }
  // The state is settled before the click goes out, so listeners see the button already released.
  state_ = over ? State::Over : State::Up;
  if (wasPressed && over) {
    Event e(ev::Click, true);
    if (Stage* s = stage()) {
      e.stageX = s->pointerX();
      e.stageY = s->pointerY();
    }
    dispatch(e);
  }
}

}  // namespace pf
