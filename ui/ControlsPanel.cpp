/*
 * Builds a fixed table of input hints from a constant list and shows or hides it as a panel. The
 * constructor creates the nodes once; open and close then only flip visibility, reset the key
 * highlight and write a trace. While the panel is shown, onKey handles its keys, with the close
 * button as the one target for the highlight.
 */
#include "ui/ControlsPanel.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {

// Laid out for a 640-unit-high screen, inside the frame's inner panel
// (x -240..240, y -108..180), like the other panels.
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kHeadColor = 0xFFE08A;
constexpr unsigned kTextColor = 0xE8D9B0;
constexpr double kTop = -100, kRowH = 30;
// Left edges and widths pair up by index and leave a small gap: the first column ends at -236 +
// 102 = -134 and the next starts at -130.
constexpr std::array<double, 4> kColumnLeft = {-236, -130, -12, 132};
constexpr std::array<double, 4> kColumnW = {102, 116, 140, 104};

struct Row {
  const char* action;
  const char* mouse;
  const char* keys;
  const char* pad;
};

constexpr Row kHead = {"", "MOUSE", "KEYS", "PAD"};
constexpr Row kRows[] = {
    {"AIM", "move", "Left / Right", "stick, d-pad"}, {"FIRE", "left button", "Up, Return", "A"},
    {"SWAP", "right button", "Space", "B or X"},     {"PAUSE", "pause button", "P", "Start"},
    {"BACK", "BACK button", "Escape", "Back"},       {"MENUS", "click", "arrows, Return", "d-pad, A"},
#ifndef __EMSCRIPTEN__
    {"FULLSCREEN", "settings", "F11", "settings"},
#endif
};

}  // namespace

ControlsPanel::ControlsPanel() {
  UiKit::panelFrame(*this, &cover, &box)->mouseEnabled = false;
  title = UiKit::label("CONTROLS", 34, kTitleColor, 0, -190, 400);
  box->addChild(title);
  auto put = [this](const Row& r, double y, bool head) {
    const std::array<const char*, 4> texts = {r.action, r.mouse, r.keys, r.pad};
    for (size_t c = 0; c < texts.size(); ++c) {
      // Text of size 14 that measures 160 in the 140-wide column comes out at 14 * 140 / 160 = 12,
      // rounded down. Shrinking stops at 9, so a new phrase has to fit its column at that size.
      const int size = head || c == 0 ? 15 : 14;
      auto t = UiKit::label(texts[c], size, head || c == 0 ? kHeadColor : kTextColor,
                            kColumnLeft[c] + kColumnW[c] / 2, y, kColumnW[c], pf::TextField::Align::Left);
      // A long phrase shrinks to its column rather than run into the next.
      if (t->textWidth() > kColumnW[c])
        t->setSize(std::max(9, static_cast<int>(size * kColumnW[c] / t->textWidth())));
      box->addChild(t);
      // The headings go in first, so the keys text of the second action, FIRE, is cell 4 * 2 + 2 =
      // 10.
      cells.push_back(t);
    }
  };
  put(kHead, kTop, true);
  double y = kTop + kRowH;
  for (const Row& r : kRows) {
    box->addChild(pf::Shape::rect(-236, y - 6, 472, 1, kTextColor, 0.2));
    put(r, y, false);
    y += kRowH;
  }
  closeBtn = UiKit::plateButton("CLOSE", 170, 36, 20);
  closeBtn->y = 158;
  closeBtn->on(pf::ev::Click, [this](pf::Event& e) {
    e.stopPropagation();
    close();
  });
  box->addChild(closeBtn);
  UiKit::fingerSized(*closeBtn);
  // Presses on the panel stay on it.
  on(pf::ev::Click, [](pf::Event& e) { e.stopPropagation(); });
  visible = false;
}

void ControlsPanel::open() {
  nav.clear();
  visible = true;
  pf::trace("controls", {{"visible", pf::jsonBool(true)}});
}

void ControlsPanel::close() {
  // Closing a hidden panel must not write a second trace.
  if (!visible) return;
  visible = false;
  nav.clear();
  pf::trace("controls", {{"visible", pf::jsonBool(false)}});
}

bool ControlsPanel::onKey(int keyCode) {
  if (!visible) return false;
  // KeyNav::arrow sets both before it looks at the key, so they need no start value.
  int dx, dy;
  if (keyCode == SDLK_ESCAPE) {
    close();
  } else if (KeyNav::arrow(keyCode, &dx, &dy)) {
    nav.move({closeBtn.get()}, dx, dy);
  } else if (KeyNav::enter(keyCode)) {
    // As the fallback too, the close button answers Return or Space with nothing highlighted.
    nav.press({closeBtn.get()}, closeBtn.get());
  } else {
    return false;
  }
  return true;
}

}  // namespace mv
