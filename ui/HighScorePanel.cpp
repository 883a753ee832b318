/*
 * Shows a grid with the best score of each level and, where a replay file exists, a button to
 * watch it. The constructor lays out the cells once, with placeholder scores and hidden buttons;
 * open then reads the stored scores, looks for the files and adjusts each cell before showing the
 * panel. A click on a watch button sends a screen change event from that button, while a click
 * elsewhere closes the panel. Score fields and buttons share one index, the level minus one.
 */
#include "ui/HighScorePanel.h"

#include <cmath>
#include <filesystem>

#include "app/Assets.h"
#include "app/Orv.h"
#include "balls/InGameBase.h"
#include "events/GameEvent.h"
#include "platform/Trace.h"
#include "play/Replay.h"

namespace mv {

namespace {

const char* const kFontId = "assets/fonts/Ovrelda.ttf";
// The panel is laid out for a 640-unit-high screen, like the window.
constexpr double kDesignHeight = 640;
constexpr int kColumns = 5;
constexpr double kCellW = 104;
constexpr double kCellH = 52;
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kLabelColor = 0xE8D9B0;
constexpr unsigned kScoreColor = 0xFFFFFF;
constexpr unsigned kWatchColor = 0x2A6FDB;
constexpr unsigned kMessageColor = 0xFF9A7A;
constexpr double kWatchW = 36, kWatchH = 17;
// The button's centre right of the cell's.
constexpr double kWatchDX = 32;
// With a watch button the score moves left and shrinks a little to make room.
constexpr double kScoreShift = 18;
constexpr int kScoreSize = 20, kScoreSizeBeside = 15;

// Centres the string on cx by centring it in a box of width w, so cx is the middle and not the
// left edge. The field ignores the mouse, which leaves presses to the nodes around it.
std::shared_ptr<pf::TextField> text(const std::shared_ptr<pf::Font>& font, int size, unsigned color,
                                    const std::string& s, double cx, double y, double w) {
  auto t = std::make_shared<pf::TextField>(font, size, color);
  t->setAlign(pf::TextField::Align::Center);
  t->setWidth(w);
  t->setText(s);
  t->x = cx - w / 2;
  t->y = y;
  t->mouseEnabled = false;
  return t;
}

}  // namespace

HighScorePanel::HighScorePanel() {
  // Covers the whole screen so a tap anywhere closes the panel.
  cover = pf::Shape::rect(0, 0, Orv::gameWidth, Orv::gameHeight, 0x000000, 0.55);
  addChild(cover);

  box = std::make_shared<pf::Node>();
  // Only the watch buttons take presses inside; any other tap closes the panel.
  box->x = Orv::gameWidth / 2;
  box->y = Orv::gameHeight / 2;
  // The contents keep their design units at any screen height: on a screen 960 high they are drawn
  // at 960 / 640 = 1.5 times the size.
  box->setScale(Orv::gameHeight / kDesignHeight);
  addChild(box);

  auto pic = std::make_shared<pf::Bitmap>(Orv::getBitmapData("windowBG.png"), true);
  // Without the picture a plain rounded plate stands in, added before the empty bitmap so the
  // texts still have a background.
  if (pic->image) {
    pic->x = -pic->image->width() / 2.0;
    pic->y = -pic->image->height() / 2.0;
  } else {
    box->addChild(pf::Shape::roundRect(-280, -220, 560, 440, 40, 40, 0x3A2A1A, 0.95));
  }
  box->addChild(pic);

  auto font = Assets::getFont(kFontId);
  const double gridW = kColumns * kCellW;
  box->addChild(text(font, 34, kTitleColor, "BEST SCORES", 0, -185, gridW));
  const double left = -gridW / 2;
  const double top = -125;
  // Levels count from 1 and fill the grid row by row. Level 7 lands in column 1, row 1, so its
  // centre is -260 + 1.5 * 104 = -104 and its top is -125 + 52 = -73. A sixth row would start at
  // 135 and run into the message and the closing hint.
  for (int level = 1; level <= levelCount; ++level) {
    const int col = (level - 1) % kColumns;
    const int row = (level - 1) / kColumns;
    const double cx = left + (col + 0.5) * kCellW;
    const double y = top + row * kCellH;
    box->addChild(text(font, 16, kLabelColor, "LEVEL " + std::to_string(level), cx, y, kCellW));
    auto score = text(font, kScoreSize, kScoreColor, "-", cx, y + 18, kCellW);
    box->addChild(score);
    scoreFields.push_back(score);

    auto watch = std::make_shared<pf::Node>();
    watch->name = "watch" + std::to_string(level);
    watch->x = cx + kWatchDX;
    // The score's top plus 13; open subtracts the same 13 to find that top again, so the two must
    // change together.
    watch->y = y + 18 + 13;
    watch->addChild(
        pf::Shape::roundRect(-kWatchW / 2, -kWatchH / 2, kWatchW, kWatchH, 12, 12, kWatchColor, 0.95));
    watch->addChild(text(font, 11, kScoreColor, "watch", 0, -kWatchH / 2 + 1, kWatchW));
    watch->visible = false;
    // The listener lives on the button: a plain pointer, so the two do not keep each other.
    watch->on(pf::ev::Click, [btn = watch.get(), level](pf::Event& e) {
      // Otherwise the click would go on to the panel's own listener and close it.
      e.stopPropagation();
      GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("replay")}, {"level", level}}, true);
      btn->dispatch(ev);
    });
    box->addChild(watch);
    watchBtns.push_back(watch);
  }
  messageField = text(font, 12, kMessageColor, "", 0, 130, gridW);
  messageField->visible = false;
  box->addChild(messageField);
  box->addChild(text(font, 16, kLabelColor, "TAP TO CLOSE", 0, 150, gridW));

  on(pf::ev::Click, [this](pf::Event&) { close(); });
}

// The level itself is the index into the stored array, so level 1 reads element 1 and not element
// 0. A missing store, a short array or an unusable value gives a dash, while a stored 0 shows as a
// score.
std::string HighScorePanel::scoreText(int level) {
  if (!InGameBase::so) return "-";
  auto arr = InGameBase::so->getArray("soScore");
  if (!arr || level < 0 || static_cast<size_t>(level) >= arr->size()) return "-";
  const double v = (*arr)[static_cast<size_t>(level)];
  // This also keeps NaN and infinity away from the integer cast below, where they would be
  // undefined.
  if (!std::isfinite(v) || v < 0) return "-";
  return std::to_string(static_cast<long long>(v));
}

void HighScorePanel::showMessage(const std::string& t) {
  messageField->setText(t);
  messageField->visible = !t.empty();
}

void HighScorePanel::open() {
  std::error_code ec;
  for (int level = 1; level <= levelCount; ++level) {
    const size_t k = static_cast<size_t>(level - 1);
    scoreFields[k]->setText(scoreText(level));
    // The files are checked at each opening, so a newly saved replay gets its button. With the
    // error code version a failed lookup does not throw and counts as no replay.
    const bool hasReplay = std::filesystem::is_regular_file(Replay::pathFor(level), ec);
    watchBtns[k]->visible = hasReplay;
    // Positions are worked out from the button, which never moves, so repeated openings do not add
    // up the shift. Level 1 has its centre at -208: its score box starts at -260 alone and at -278
    // beside a button.
    const double cx = watchBtns[k]->x - kWatchDX;
    scoreFields[k]->x = cx - kCellW / 2 - (hasReplay ? kScoreShift : 0);
    scoreFields[k]->setSize(hasReplay ? kScoreSizeBeside : kScoreSize);
    // The smaller score sits on the same baseline band as the button.
    scoreFields[k]->y = watchBtns[k]->y - 13 + (hasReplay ? 3 : 0);
  }
  // Clears what an earlier opening left, so a message for this one has to be set after open.
  showMessage("");
  visible = true;
  pf::trace("highScores", {{"visible", pf::jsonBool(true)}});
}

void HighScorePanel::close() {
  if (!visible) return;
  visible = false;
  pf::trace("highScores", {{"visible", pf::jsonBool(false)}});
}

}  // namespace mv
