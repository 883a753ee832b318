#include "menu/HighScorePanel.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "balls/InGameBase.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "events/GameEvent.h"
#include "menu/WorldBoard.h"
#include "platform/FilePath.h"
#include "platform/Trace.h"
#include "play/Replay.h"
#include "ui/UiKit.h"

namespace mv {

namespace {

const char* const kFontId = "assets/fonts/Ovrelda.ttf";
// The panel is laid out for a 640-unit-high screen, like the window, in the
// frame picture's units (560 x 440, centred on the origin).
// Three columns of nine rows inside the frame's inner panel (x -240..240,
// y -108..180): the level's number, its best score right-aligned, and room
// at the right of each row for a small button.
constexpr int kColumns = 3;
constexpr int kRows = 9;
constexpr double kColumnW = 160;
constexpr double kRowH = 25;
constexpr double kTableLeft = -240;
constexpr double kTableTop = -80;  // first row, under the column headings
constexpr double kCellPad = 8;
constexpr double kNumberW = 26;
constexpr double kRowButtonRoom = 46;
constexpr int kScoreSize = 17;
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kLabelColor = 0xE8D9B0;
constexpr unsigned kScoreColor = 0xFFFFFF;
constexpr unsigned kMessageColor = 0xFF9A7A;
constexpr double kWatchW = 40, kWatchH = 22;
// The small screen: three rows of three columns a page, far enough apart that
// each watch button takes a fingertip's press.
constexpr int kSmallRows = 3;
constexpr double kSmallRowH = 60;
constexpr double kSmallCloseY = 150;
constexpr double kPageBtnX = 180, kPageBtnW = 60;

std::shared_ptr<pf::TextField> text(const std::shared_ptr<pf::Font>& font, int size, unsigned color,
                                    const std::string& s, double x, double y, double w,
                                    pf::TextField::Align align = pf::TextField::Align::Center) {
  auto t = std::make_shared<pf::TextField>(font, size, color);
  t->setAlign(align);
  t->setWidth(w);
  t->setText(s);
  t->x = x;
  t->y = y;
  t->mouseEnabled = false;
  return t;
}

}  // namespace

HighScorePanel::HighScorePanel() {
  // The cover takes a tap anywhere; only the watch buttons take presses inside; any other tap closes the
  // panel.
  UiKit::panelFrame(*this, &cover, &box);

  auto font = Assets::getFont(kFontId);
  title = text(font, 34, kTitleColor, "BEST SCORES", -200, -185, 400);
  box->addChild(title);
  localView = std::make_shared<pf::Node>();
  box->addChild(localView);
  const bool small = DeviceProfile::gameHeight < 480;
  const int rows = small ? kSmallRows : kRows;
  const double rowH = small ? kSmallRowH : kRowH;
  const int perPage = kColumns * rows;
  for (int i = 0; i < (levelCount + perPage - 1) / perPage; ++i) {
    pages.push_back(std::make_shared<pf::Node>());
    localView->addChild(pages.back());
  }
  const double scoreX = kCellPad + kNumberW + 8;
  const double scoreW = kColumnW - scoreX - kRowButtonRoom - 4;
  for (int col = 0; col < kColumns; ++col) {
    const double x = kTableLeft + col * kColumnW;
    localView->addChild(
        text(font, 12, kLabelColor, "LEVEL", x + kCellPad - 10, kTableTop - 24, kNumberW + 20));
    localView->addChild(
        text(font, 12, kLabelColor, "BEST", x + scoreX, kTableTop - 24, scoreW, pf::TextField::Align::Right));
  }
  for (int level = 1; level <= levelCount; ++level) {
    const int onPage = (level - 1) % perPage;
    const int col = onPage / rows;
    const int row = onPage % rows;
    const double x = kTableLeft + col * kColumnW;
    const double y = kTableTop + row * rowH;
    pf::Node& rowsBox = *pages[static_cast<size_t>((level - 1) / perPage)];
    // Faint rules between the rows keep each level on its line.
    rowsBox.addChild(pf::Shape::rect(x + kCellPad, y - 3, kColumnW - 2 * kCellPad, 1, 0xE8D9B0, 0.2));
    rowsBox.addChild(text(font, 16, kLabelColor, std::to_string(level), x + kCellPad, y + 1, kNumberW,
                          pf::TextField::Align::Right));
    auto score = text(font, kScoreSize, kScoreColor, "-", x + scoreX, y, scoreW, pf::TextField::Align::Right);
    rowsBox.addChild(score);
    scoreFields.push_back(score);
    rowRights.push_back({x + kColumnW - kCellPad - kRowButtonRoom / 2 + 7, y + kRowH / 2 - 3});

    // A play sign on the menus' stone plate: the word did not fit the row.
    auto watch = UiKit::plateButton("\xE2\x96\xB6", kWatchW, kWatchH, 14);  // U+25B6
    watch->name = "watch" + std::to_string(level);
    watch->x = rowRights.back().x;
    watch->y = rowRights.back().y;
    watch->visible = false;
    // The listener lives on the button: a plain pointer, so the two do not keep each other.
    watch->on(pf::ev::Click, [btn = watch.get(), level](pf::Event& e) {
      e.stopPropagation();
      GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("replay")}, {"level", level}}, true);
      btn->dispatch(ev);
    });
    rowsBox.addChild(watch);
    watchBtns.push_back(watch);
  }
  messageField = text(font, 14, kMessageColor, "", -250, kTableTop - 58, 500);  // under the title
  messageField->visible = false;
  difficultyField = text(font, 16, kTitleColor, "", -200, -146, 400);
  box->addChild(difficultyField);
  box->addChild(messageField);
  closeBtn = UiKit::plateButton("CLOSE", 150, 30, 17);
  closeBtn->y = small ? kSmallCloseY : kTableTop + kRows * kRowH + 12;
  box->addChild(closeBtn);
  auto pageBtn = [this](const char* glyph, double x, int dir) {
    auto b = UiKit::plateButton(glyph, kPageBtnW, 30, 17);
    b->x = x;
    b->y = closeBtn->y;
    b->visible = pages.size() > 1;
    b->on(pf::ev::Click, [this, dir](pf::Event& e) {
      e.stopPropagation();  // turning a page is no tap to close
      showPage(page + dir);
    });
    box->addChild(b);
    return b;
  };
  prevPageBtn = pageBtn("<", -kPageBtnX, -1);
  nextPageBtn = pageBtn(">", kPageBtnX, 1);
  if (small) {
    UiKit::fingerSizedEachWay(*closeBtn);
    UiKit::fingerSizedEachWay(*prevPageBtn);
    UiKit::fingerSizedEachWay(*nextPageBtn);
    for (const auto& w : watchBtns) UiKit::fingerSizedEachWay(*w);
  }
  world = std::make_shared<WorldBoard>(WorldBoard::Kind::Level, kTableTop - 38);
  box->addChild(world);
  auto tab = [this](const char* label, double x, bool worldTab) {
    // Either side of the title, clear of the table.
    auto b = UiKit::plateButton(label, 100, 28, 14);
    b->x = x;
    b->y = kTableTop - 92;
    b->on(pf::ev::Click, [this, worldTab](pf::Event& e) {
      e.stopPropagation();
      showTab(worldTab);
    });
    box->addChild(b);
    return b;
  };
  localTabBtn = tab("MY BESTS", -195, false);
  worldTabBtn = tab("WORLD", 195, true);
  showTab(false);
  showPage(0);

  on(pf::ev::Click, [this](pf::Event&) { close(); });
}

std::vector<pf::Button*> HighScorePanel::buttons() const {
  std::vector<pf::Button*> out = {localTabBtn.get(), worldTabBtn.get()};
  if (worldShown())
    for (pf::Button* b : world->buttons()) out.push_back(b);
  for (const auto& w : watchBtns)
    if (w->visible && w->parent()->visible) out.push_back(w.get());
  out.push_back(closeBtn.get());
  if (prevPageBtn->visible && localView->visible) out.push_back(prevPageBtn.get());
  if (nextPageBtn->visible && localView->visible) out.push_back(nextPageBtn.get());
  return out;
}

void HighScorePanel::showPage(int index) {
  const int count = static_cast<int>(pages.size());
  page = (index % count + count) % count;  // round from the last page to the first
  for (int i = 0; i < count; ++i) pages[static_cast<size_t>(i)]->visible = i == page;
  // A highlight left on a hidden watch button would point at nothing.
  if (nav.current() && !KeyNav::pressable(nav.current())) nav.clear();
}

bool HighScorePanel::onKey(int keyCode) {
  if (!visible) return false;
  // With nothing highlighted, Return is a tap anywhere: the panel closes.
  return nav.panelKey(keyCode, buttons(), closeBtn.get(), [this] { close(); });
}

std::string HighScorePanel::scoreText(int level) {
  const int best = Progress::bestScore(Progress::store.get(), level, PlayerSettings::difficulty());
  return best < 0 ? "-" : std::to_string(best);
}

void HighScorePanel::showMessage(const std::string& t) {
  messageField->setText(t);
  messageField->visible = !t.empty();
}

void HighScorePanel::open() {
  for (int level = 1; level <= levelCount; ++level) {
    // Only a replay that plays here and belongs to the best score shown.
    watchBtns[level - 1]->visible = Replay::playable(level, PlayerSettings::difficulty());
    // A long score shrinks to its column rather than reach the level's number.
    pf::TextField& f = *scoreFields[level - 1];
    f.setSize(kScoreSize);
    f.setText(scoreText(level));
    const double room = kColumnW - (kCellPad + kNumberW + 8) - kRowButtonRoom - 4;
    if (f.textWidth() > room) f.setSize(std::max(10, static_cast<int>(kScoreSize * room / f.textWidth())));
  }
  // The bests and replays are the chosen difficulty's; normal's panel is as it always was.
  const Difficulty d = PlayerSettings::difficulty();
  difficultyField->setText(d == Difficulty::Normal ? "" : std::string("ON ") + difficultyTitle(d));
  showMessage("");
  nav.clear();
  showPage(0);
  showTab(worldShown());
  visible = true;
  pf::trace("highScores", {{"visible", pf::jsonBool(true)}});
}

void HighScorePanel::close() {
  if (!visible) return;
  visible = false;
  nav.clear();
  world->stop();
  pf::trace("highScores", {{"visible", pf::jsonBool(false)}});
}

}  // namespace mv

namespace mv {

bool HighScorePanel::worldShown() const { return world->visible; }

void HighScorePanel::showTab(bool worldTab) {
  localView->visible = !worldTab;
  world->visible = worldTab;
  // The page buttons turn the bests' pages only.
  const bool paged = pages.size() > 1 && !worldTab;
  prevPageBtn->visible = nextPageBtn->visible = paged;
  localTabBtn->alpha = worldTab ? 0.6 : 1;
  worldTabBtn->alpha = worldTab ? 1 : 0.6;
  if (worldTab) world->showLevel(world->level());
  if (nav.current() && !KeyNav::pressable(nav.current())) nav.clear();
  pf::trace("highScoresTab", {{"tab", pf::jsonString(worldTab ? "world" : "local")}});
}

}  // namespace mv
