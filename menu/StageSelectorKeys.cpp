// The stage selector's keys and wheel, and the highlight frame.
#include <SDL.h>

#include <algorithm>

#include "core/DeviceProfile.h"
#include "menu/StageSelector.h"
#include "platform/Trace.h"
#include "platform/Tween.h"

namespace mv {

namespace {

constexpr int kLastPlayableLevel = 25;
constexpr unsigned kFrameColor = 0xffd040;
// Around the thumbnail's dark overlay (x -136 to 132, y -92 to 88).
constexpr double kLeft = -142, kTop = -98, kRight = 138, kBottom = 94, kLine = 6;

int pageOf(int level) { return (level - 1) / StageSelector::perPage; }

}  // namespace

bool StageSelector::playable(int level) const {
  if (level < 1 || level > kLastPlayableLevel || static_cast<size_t>(level) > thumbButtons.size())
    return false;
  return !thumbButtons[static_cast<size_t>(level - 1)]->locked;
}

void StageSelector::turnTo(int page) {
  page = std::clamp(page, 0, pageCount - 1);
  if (page == currentID && !pf::Tweens::isTweening(thumbLayer.get()) && thumbLayer->x == pageX(page)) return;
  currentID = page;
  pf::Tweens::stopTarget(thumbLayer.get());
  pf::Tweens::to(thumbLayer.get(), {{&thumbLayer->x, pageX(currentID)}}, glideSeconds, pf::Ease::QuadOut);
  updatePaging();
  pf::trace("stagePage", {{"page", pf::jsonInt(currentID)}, {"dragged", pf::jsonBool(false)}});
}

void StageSelector::onWheel(double steps) {
  if (!visible || !isActive() || steps == 0) return;
  turnTo(currentID + (steps > 0 ? -1 : 1));
  if (highlightLevel && pageOf(highlightLevel) != currentID) highlightLevel = 0;
}

bool StageSelector::onKey(int keyCode) {
  if (!visible || !isActive()) return false;
  // The first open level of a page, 0 if it has none.
  auto firstOpen = [this](int page) {
    for (int l = page * perPage + 1; l <= (page + 1) * perPage; ++l)
      if (playable(l)) return l;
    return 0;
  };
  // The next open level from `from` in steps of `step`, 0 if none.
  auto nextOpen = [this](int from, int step) {
    for (int l = from + step; l >= 1 && l <= kLastPlayableLevel; l += step)
      if (playable(l)) return l;
    return 0;
  };
  // On the back button: Return presses it, Down comes back to the levels.
  if (nav.current() == backBtn.get() && KeyNav::pressable(backBtn.get())) {
    if (KeyNav::enter(keyCode)) {
      nav.press({backBtn.get()}, backBtn.get());
      return true;
    }
    if (keyCode == SDLK_DOWN) {
      nav.clear();
      highlightLevel = firstOpen(currentID);
      return true;
    }
    if (keyCode == SDLK_UP) return true;
    nav.clear();  // sideways and paging keys act as they do without a highlight
  }
  switch (keyCode) {
    case SDLK_ESCAPE:
      goBack();
      return true;
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
      turnTo(currentID + (keyCode == SDLK_PAGEUP ? -1 : 1));
      if (highlightLevel) highlightLevel = firstOpen(currentID);
      return true;
    case SDLK_LEFT:
    case SDLK_RIGHT: {
      const int step = keyCode == SDLK_LEFT ? -1 : 1;
      if (!highlightLevel) {
        turnTo(currentID + step);
        return true;
      }
      if (const int l = nextOpen(highlightLevel, step)) {
        highlightLevel = l;
        turnTo(pageOf(l));
      }
      return true;
    }
    case SDLK_UP:
    case SDLK_DOWN: {
      if (!highlightLevel) {
        highlightLevel = firstOpen(currentID);
        return true;
      }
      // The other row of the same page; up from the top row, the back button.
      const int l = highlightLevel + (keyCode == SDLK_UP ? -3 : 3);
      if (pageOf(l) == pageOf(highlightLevel) && playable(l)) {
        highlightLevel = l;
      } else if (keyCode == SDLK_UP && (highlightLevel - 1) % perPage < 3) {
        highlightLevel = 0;
        nav.select(backBtn.get());
      }
      return true;
    }
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: {
      if (!highlightLevel || pageOf(highlightLevel) != currentID) {
        highlightLevel = firstOpen(currentID);
        return true;
      }
      const int level = highlightLevel;
      highlightLevel = 0;
      // As a tap without a drag on the thumbnail.
      moved = false;
      thumbButtons[static_cast<size_t>(level - 1)]->btn->press();
      return true;
    }
    default:
      return false;
  }
}

void StageSelector::placeHighlight() {
  if (!hiliteMC) {
    hiliteMC = std::make_shared<pf::Node>();
    hiliteMC->mouseEnabled = false;
    hiliteMC->mouseChildren = false;
    hiliteMC->addChild(pf::Shape::rect(kLeft, kTop, kRight - kLeft, kLine, kFrameColor, 1));
    hiliteMC->addChild(pf::Shape::rect(kLeft, kBottom - kLine, kRight - kLeft, kLine, kFrameColor, 1));
    hiliteMC->addChild(pf::Shape::rect(kLeft, kTop, kLine, kBottom - kTop, kFrameColor, 1));
    hiliteMC->addChild(pf::Shape::rect(kRight - kLine, kTop, kLine, kBottom - kTop, kFrameColor, 1));
    hiliteMC->visible = false;
    // Drawn round the double-size set's thumbnail; the small set's are half size.
    hiliteMC->setScale(DeviceProfile::imageScale());
    thumbLayer->addChild(hiliteMC);
  }
  // The keyboard's choice first, else the open thumbnail under the pointer.
  const ThumbBTN* th = nullptr;
  if (highlightLevel) {
    th = thumbButtons[static_cast<size_t>(highlightLevel - 1)].get();
  } else if (!isDown) {
    for (const auto& t : thumbButtons)
      if (t->btn && t->btn->state() == pf::Button::State::Over && playable(t->level)) th = t.get();
  }
  hiliteMC->visible = th != nullptr;
  if (!th || !th->parent()) return;
  hiliteMC->x = th->parent()->x + th->x;
  hiliteMC->y = th->parent()->y + th->y;
}

}  // namespace mv
