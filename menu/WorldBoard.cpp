/*
 * Shows a ranking fetched from the score server, either for one level or for one day, as rows with
 * a watch button that downloads the run behind a row. The constructor builds the rows and buttons
 * once, and later answers only refill them. showLevel and showDay set the heading and go through
 * ask, which cancels the earlier request and starts a new one; its answer arrives in show, which
 * fills the rows and lets showRowPage decide which are seen. The frame subscription polls the
 * client while a request is waiting. A downloaded replay leaves as a screen-change event.
 */
#include "menu/WorldBoard.h"

#include <algorithm>

#include "core/DeviceProfile.h"
#include "core/HttpFetch.h"
#include "core/PlayerSettings.h"
#include "events/GameEvent.h"
#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {

constexpr int kLevels = 25;
constexpr unsigned kHeadColor = 0xFFFE32;
constexpr unsigned kTextColor = 0xFFFFFF;
constexpr unsigned kLabelColor = 0xE8D9B0;
constexpr unsigned kYouColor = 0x9AE6FF;
// Rows across the frame's inner panel (x -240..240): rank, name, score, watch.
constexpr double kRankX = -230, kRankW = 40;
// Names run from -180 to 50 and scores from 60 to 170, which leaves 10 units between the two
// columns.
constexpr double kNameX = -180, kNameW = 230;
constexpr double kScoreX = 60, kScoreW = 110;
constexpr double kWatchX = 210, kWatchW = 40, kWatchH = 20;
constexpr double kRowH = 21;
// The small screen: five rows a page, tall enough for a fingertip.
constexpr int kSmallRows = 5;
constexpr double kSmallRowH = 34;

}  // namespace

std::string WorldBoard::difficulty() { return difficultyName(PlayerSettings::difficulty()); }

WorldBoard::WorldBoard(Kind kind, double top) : kind_(kind), client_(HttpFetch::serverSetting()) {
  // Screens under 480 units high get taller rows and larger text, so the entries are split into
  // pages of five; otherwise one page holds them all.
  const bool small = DeviceProfile::gameHeight < 480;
  rowsPerPage_ = small ? kSmallRows : BoardClient::topCount;
  const double rowH = small ? kSmallRowH : kRowH;
  const int size = small ? 18 : 14;

  heading = UiKit::label("", 18, kHeadColor, 0, top, 200);
  addChild(heading);
  if (kind == Kind::Level) {
    auto chooser = [this, top](const char* glyph, double x, int dir) {
      auto b = UiKit::plateButton(glyph, 40, 24, 15);
      b->x = x;
      b->y = top + 11;
      b->on(pf::ev::Click, [this, dir](pf::Event& e) {
        e.stopPropagation();
        // Wraps at both ends, and adding kLevels keeps the remainder from going negative: back
        // from level 1 gives (0 - 1 + 25) % 25 + 1 = 25, and on from 25 gives 50 % 25 + 1 = 1.
        showLevel((level_ - 1 + dir + kLevels) % kLevels + 1);
      });
      addChild(b);
      return b;
    };
    prevLevelBtn = chooser("\xE2\x97\x80", -130, -1);  // U+25C0
    nextLevelBtn = chooser("\xE2\x96\xB6", 130, 1);    // U+25B6
    if (small) {
      UiKit::fingerSized(*prevLevelBtn);
      UiKit::fingerSized(*nextLevelBtn);
    }
  }
  const double first = top + (small ? 36 : 30);
  status = UiKit::label("", size, kLabelColor, 0, first + 2 * rowH, 480);
  addChild(status);
  for (int i = 0; i < BoardClient::topCount; ++i) {
    Row r;
    r.node = std::make_shared<pf::Node>();
    // Rows of different pages share the same places, so only one page may be visible at a time.
    // With five a page, index 6 stands at first + 34, as index 1 does.
    r.node->y = first + (i % rowsPerPage_) * rowH;
    r.rank = UiKit::label("", size, kLabelColor, kRankX + kRankW / 2, 0, kRankW, pf::TextField::Align::Right);
    r.name = UiKit::label("", size, kTextColor, kNameX + kNameW / 2, 0, kNameW, pf::TextField::Align::Left);
    r.score =
        UiKit::label("", size, kTextColor, kScoreX + kScoreW / 2, 0, kScoreW, pf::TextField::Align::Right);
    r.watch = UiKit::plateButton("\xE2\x96\xB6", kWatchW, kWatchH, 13);
    r.watch->name = "worldWatch" + std::to_string(i + 1);
    r.watch->x = kWatchX;
    // The middle of a row whose dividing line is drawn at -3: 14 for a 34-unit row, 7.5 for a
    // 21-unit one.
    r.watch->y = rowH / 2 - 3;
    // The handler keeps the index, not a reference to the row: r is a local that is moved into the
    // vector, and the run is filled in only when a board arrives.
    const size_t index = static_cast<size_t>(i);
    r.watch->on(pf::ev::Click, [this, index](pf::Event& e) {
      e.stopPropagation();
      if (index < rows.size()) watch(rows[index].run);
    });
    if (small) UiKit::fingerSized(*r.watch);
    r.node->addChild(pf::Shape::rect(-235, -3, 470, 1, kLabelColor, 0.2));
    r.node->addChild(r.rank);
    r.node->addChild(r.name);
    r.node->addChild(r.score);
    r.node->addChild(r.watch);
    r.node->visible = false;
    addChild(r.node);
    rows.push_back(std::move(r));
  }
  you = UiKit::label("", size, kYouColor, 0, first + rowsPerPage_ * rowH + 2, 480);
  addChild(you);
  if (small) {
    auto pager = [this, first, rowH](const char* glyph, double y, int dir) {
      auto b = UiKit::plateButton(glyph, 40, 30, 15);
      b->x = 262;
      b->y = first + y * rowH;
      b->on(pf::ev::Click, [this, dir](pf::Event& e) {
        e.stopPropagation();
        showRowPage(rowPage_ + dir);
      });
      UiKit::fingerSized(*b);
      addChild(b);
      return b;
    };
    rowsUpBtn = pager("\xE2\x96\xB2", 0.5, -1);                // U+25B2
    rowsDownBtn = pager("\xE2\x96\xBC", kSmallRows - 1.5, 1);  // U+25BC
  }
  frame_ = pf::stage().subscribeFrame([this] {
    if (client_.waiting()) client_.poll();
  });
}

void WorldBoard::showLevel(int level) {
  level_ = std::clamp(level, 1, kLevels);
  // The board is the chosen difficulty's, as the panel's title line says.
  heading->setText("LEVEL " + std::to_string(level_));
  ask();
}

void WorldBoard::showDay(const std::string& date) {
  date_ = date;
  heading->setText("TODAY'S BOARD");
  ask();
}

void WorldBoard::stop() { client_.cancel(); }

void WorldBoard::ask() {
  // show doesn't check which level or day an answer belongs to, so the earlier request has to be
  // dropped before another is sent.
  client_.cancel();
  for (Row& r : rows) r.node->visible = false;
  you->setText("");
  if (!HttpFetch::hasServer()) {
    // Having no server takes the same path as a failed fetch, so the error text, rows and pager
    // are all set in one place.
    Board none;
    none.error = "No score server is set: the world boards are offline.";
    show(none);
    return;
  }
  status->setText("Asking the world...");
  status->visible = true;
  auto done = [this](const Board& b) { show(b); };
  if (kind_ == Kind::Level)
    client_.fetchLevel(level_, difficulty(), PlayerSettings::playerName(), done);
  else
    client_.fetchDaily(date_, PlayerSettings::playerName(), done);
}

void WorldBoard::show(const Board& b) {
  board_ = b;
  pf::trace("worldBoard", {{"kind", pf::jsonString(kind_ == Kind::Level ? "level" : "daily")},
                           {"level", pf::jsonInt(kind_ == Kind::Level ? level_ : b.level)},
                           {"ok", pf::jsonBool(b.ok)},
                           {"rows", pf::jsonInt(static_cast<std::int64_t>(b.entries.size()))},
                           {"rank", b.you ? pf::jsonInt(b.you->rank) : pf::JsonRaw{"null"}}});
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& r = rows[i];
    const bool has = b.ok && i < b.entries.size();
    // A row without an entry gets run 0, which watch ignores. Its old texts may stay, as
    // showRowPage hides it.
    r.run = has ? b.entries[i].run : 0;
    if (!has) continue;
    r.rank->setText(std::to_string(b.entries[i].rank) + ".");
    r.name->setText(b.entries[i].name);
    r.score->setText(std::to_string(b.entries[i].score));
  }
  status->setText(!b.ok ? b.error : b.entries.empty() ? "No runs on this board yet." : "");
  status->visible = !status->text().empty();
  // The player's own line has three cases: the ranked run, a note when a name is set but has no
  // run here, and nothing when the name is empty or the fetch failed.
  if (b.ok && b.you)
    you->setText("YOU: #" + std::to_string(b.you->rank) + "  " + b.you->name + "  " +
                 std::to_string(b.you->score));
  else if (b.ok && !PlayerSettings::playerName().empty())
    you->setText("No run of yours here yet.");
  else
    you->setText("");
  // Relies on board_ having been stored above, since the page count comes from it.
  showRowPage(0);
}

void WorldBoard::showRowPage(int page) {
  const int shown = board_.ok ? static_cast<int>(board_.entries.size()) : 0;
  // Rounds up, so 7 entries at five a page make (7 + 4) / 5 = 2 pages. At least one page is kept,
  // or the remainder below would divide by zero on an empty board.
  const int pages = std::max(1, (shown + rowsPerPage_ - 1) / rowsPerPage_);
  // Paging wraps round. In C++ -1 % 2 is -1, so pages is added before the second remainder: page
  // -1 of 2 becomes 1.
  rowPage_ = (page % pages + pages) % pages;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i)
    rows[static_cast<size_t>(i)].node->visible = i < shown && i / rowsPerPage_ == rowPage_;
  // Both pager buttons are created together or not at all, so testing one is enough.
  if (rowsUpBtn) rowsUpBtn->visible = rowsDownBtn->visible = pages > 1;
}

void WorldBoard::watch(std::int64_t run) {
  if (run <= 0) return;
  status->setText("Downloading the run...");
  status->visible = true;
  client_.fetchReplay(run, [this, run](std::optional<std::string> text) {
    status->visible = false;
    if (!text) {
      status->setText("That run could not be downloaded.");
      status->visible = true;
      return;
    }
    pf::trace("worldReplay",
              {{"run", pf::jsonInt(run)}, {"bytes", pf::jsonInt(static_cast<std::int64_t>(text->size()))}});
    GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("worldReplay")}, {"replay", *text}}, true);
    dispatch(ev);
  });
}

// Lists only the watch buttons of rows now visible, so the result changes with the page and with
// each answer and shouldn't be kept.
std::vector<pf::Button*> WorldBoard::buttons() const {
  std::vector<pf::Button*> out;
  if (prevLevelBtn) out.push_back(prevLevelBtn.get());
  for (const Row& r : rows)
    if (r.node->visible) out.push_back(r.watch.get());
  if (nextLevelBtn) out.push_back(nextLevelBtn.get());
  if (rowsUpBtn && rowsUpBtn->visible) {
    out.push_back(rowsUpBtn.get());
    out.push_back(rowsDownBtn.get());
  }
  return out;
}

}  // namespace mv
