#include "ui/HighScorePanel.h"

#include <cmath>

#include "app/Assets.h"
#include "app/Progress.h"
#include "app/Orv.h"
#include "balls/InGameBase.h"
#include "platform/Trace.h"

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
  box->mouseChildren = false;
  box->x = Orv::gameWidth / 2;
  box->y = Orv::gameHeight / 2;
  box->setScale(Orv::gameHeight / kDesignHeight);
  addChild(box);

  auto pic = std::make_shared<pf::Bitmap>(Orv::getBitmapData("windowBG.png"), true);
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
  for (int level = 1; level <= levelCount; ++level) {
    const int col = (level - 1) % kColumns;
    const int row = (level - 1) / kColumns;
    const double cx = left + (col + 0.5) * kCellW;
    const double y = top + row * kCellH;
    box->addChild(text(font, 16, kLabelColor, "LEVEL " + std::to_string(level), cx, y, kCellW));
    auto score = text(font, 20, kScoreColor, "-", cx, y + 18, kCellW);
    box->addChild(score);
    scoreFields.push_back(score);
  }
  box->addChild(text(font, 16, kLabelColor, "TAP TO CLOSE", 0, 150, gridW));

  on(pf::ev::Click, [this](pf::Event&) { close(); });
}

std::string HighScorePanel::scoreText(int level) {
  const int best = Progress::bestScore(InGameBase::so.get(), level);
  return best < 0 ? "-" : std::to_string(best);
}

void HighScorePanel::open() {
  for (int level = 1; level <= levelCount; ++level) scoreFields[level - 1]->setText(scoreText(level));
  visible = true;
  pf::trace("highScores", {{"visible", pf::jsonBool(true)}});
}

void HighScorePanel::close() {
  if (!visible) return;
  visible = false;
  pf::trace("highScores", {{"visible", pf::jsonBool(false)}});
}

}  // namespace mv
