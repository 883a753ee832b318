#include "ui/KeyNav.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

bool KeyNav::pressable(const pf::Button* b) {
  if (!b || !b->enabled || !b->mouseEnabled) return false;
  for (const pf::Node* n = b; n; n = n->parent())
    if (!n->visible) return false;
  return b->stage() != nullptr;
}

bool KeyNav::arrow(int keyCode, int* dx, int* dy) {
  *dx = *dy = 0;
  switch (keyCode) {
    case SDLK_LEFT:
      *dx = -1;
      return true;
    case SDLK_RIGHT:
      *dx = 1;
      return true;
    case SDLK_UP:
      *dy = -1;
      return true;
    case SDLK_DOWN:
      *dy = 1;
      return true;
    default:
      return false;
  }
}

pf::Point KeyNav::centre(const pf::Button& b) {
  // The middle of its picture: a slider's strip starts at its left end.
  const pf::Rect r = b.contentBounds();
  if (r.empty()) return b.localToGlobal({0, 0});
  return b.localToGlobal({r.x + r.w / 2, r.y + r.h / 2});
}

bool KeyNav::enter(int keyCode) {
  return keyCode == SDLK_RETURN || keyCode == SDLK_KP_ENTER || keyCode == SDLK_SPACE;
}

pf::Button* KeyNav::current() const {
  auto n = current_.lock();
  return static_cast<pf::Button*>(n.get());
}

void KeyNav::highlight(pf::Button* b) {
  if (pf::Button* old = current()) old->highlighted = false;
  if (frame_) frame_->removeFromParent();
  frame_.reset();
  current_.reset();
  if (!b) return;
  b->highlighted = true;
  current_ = b->weak_from_this();
  // A frame around the button's picture, its line the same on screen
  // whatever the button's scale; a button's children take no presses of
  // their own and do not count in its bounds.
  const pf::Rect r = b->contentBounds();
  if (r.empty()) return;
  const pf::Affine g = b->globalTransform();
  const double scale = std::max(1e-6, std::hypot(g.a, g.b));
  const double line = frameLine / scale, gap = 3 / scale;
  const double x0 = r.x - gap - line, y0 = r.y - gap - line;
  const double w = r.w + 2 * (gap + line), h = r.h + 2 * (gap + line);
  frame_ = std::make_shared<pf::Node>();
  frame_->name = "keyFrame";
  frame_->mouseEnabled = false;
  frame_->mouseChildren = false;
  frame_->addChild(pf::Shape::rect(x0, y0, w, line, frameColor, 1));
  frame_->addChild(pf::Shape::rect(x0, y0 + h - line, w, line, frameColor, 1));
  frame_->addChild(pf::Shape::rect(x0, y0, line, h, frameColor, 1));
  frame_->addChild(pf::Shape::rect(x0 + w - line, y0, line, h, frameColor, 1));
  b->addChild(frame_);
}

void KeyNav::clear() { highlight(nullptr); }

void KeyNav::move(const std::vector<pf::Button*>& buttons, int dx, int dy) {
  pf::Button* from = current();
  if (!from || !pressable(from)) {
    for (pf::Button* b : buttons)
      if (pressable(b)) {
        highlight(b);
        return;
      }
    highlight(nullptr);
    return;
  }
  // The nearest button ahead, counting a sideways step twice, so the
  // highlight keeps to its row or column where it can.
  const pf::Point p = centre(*from);
  pf::Button* best = nullptr;
  double bestCost = std::numeric_limits<double>::max();
  for (pf::Button* b : buttons) {
    if (b == from || !pressable(b)) continue;
    const pf::Point q = centre(*b);
    const double along = (q.x - p.x) * dx + (q.y - p.y) * dy;
    const double aside = std::abs((q.x - p.x) * dy) + std::abs((q.y - p.y) * dx);
    if (along <= 1) continue;
    const double cost = along + 2 * aside;
    if (cost < bestCost) {
      bestCost = cost;
      best = b;
    }
  }
  if (best) highlight(best);
}

bool KeyNav::press(const std::vector<pf::Button*>& buttons, pf::Button* fallback) {
  pf::Button* b = current();
  if (!b || !pressable(b)) b = fallback;
  if (!b || !pressable(b)) return false;
  bool listed = false;
  for (pf::Button* x : buttons) listed = listed || x == b;
  if (!listed && b != fallback) return false;
  b->press();
  // A switch swaps itself for its partner in the same place (music on and
  // off): the highlight stays on the spot.
  if (b == current() && !pressable(b)) {
    const pf::Point p = b->localToGlobal({0, 0});
    for (pf::Button* other : buttons) {
      if (other == b || !pressable(other)) continue;
      const pf::Point q = other->localToGlobal({0, 0});
      if (std::abs(q.x - p.x) < 1 && std::abs(q.y - p.y) < 1) {
        highlight(other);
        break;
      }
    }
  }
  return true;
}

}  // namespace mv

namespace mv {

bool KeyNav::panelKey(int keyCode, const std::vector<pf::Button*>& buttons, pf::Button* fallback,
                      const std::function<void()>& close) {
  int dx, dy;
  if (keyCode == SDLK_ESCAPE)
    close();
  else if (arrow(keyCode, &dx, &dy))
    move(buttons, dx, dy);
  else if (enter(keyCode))
    press(buttons, fallback);
  else
    return false;
  return true;
}

}  // namespace mv
