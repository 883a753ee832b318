/*
 * Shows one day's challenge and sends the player into it. The constructor lays the panel out once
 * and leaves it hidden; open() settles the day, fills in the texts and the board for it and shows
 * the panel, and close() hides it and stops the board. The day is held in date_, which the play
 * button reads when it is pressed, so open() has to come first.
 */
#include "menu/DailyPanel.h"

#include <ctime>

#include "core/DailyChallenge.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "events/GameEvent.h"
#include "menu/WorldBoard.h"
#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kLabelColor = 0xE8D9B0;
constexpr unsigned kBestColor = 0x9AE6FF;
}  // namespace

DailyPanel::DailyPanel() {
  visible = false;
  UiKit::panelFrame(*this, &cover, &box);
  const bool small = DeviceProfile::gameHeight < 480;
  title = UiKit::label("DAILY CHALLENGE", 30, kTitleColor, 0, -196, 440);
  box->addChild(title);
  dayLine = UiKit::label("", 17, kLabelColor, -90, -161, 300, pf::TextField::Align::Left);
  box->addChild(dayLine);
  // The header's lines keep above the carved diamonds under it (y -124).
  bestLine = UiKit::label("", 15, kBestColor, -90, -142, 300, pf::TextField::Align::Left);
  box->addChild(bestLine);
  playBtn = UiKit::plateButton("PLAY", 130, 40, 20);
  playBtn->name = "dailyPlay";
  playBtn->x = 170;
  playBtn->y = -146;
  // The click must stop here, or it would rise to the panel's own listener and close the panel.
  playBtn->on(pf::ev::Click, [this](pf::Event& e) {
    e.stopPropagation();
    GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("daily")}, {"date", date_}}, true);
    playBtn->dispatch(ev);
  });
  box->addChild(playBtn);
  board = std::make_shared<WorldBoard>(WorldBoard::Kind::Daily, -104);
  box->addChild(board);
  closeBtn = UiKit::plateButton("CLOSE", 150, 30, 17);
  closeBtn->y = small ? 150 : 172;  // under the board's own-rank line
  // It has no listener of its own: its click rises to the panel's, which closes.
  box->addChild(closeBtn);
  if (small) {
    UiKit::fingerSized(*playBtn);
    UiKit::fingerSizedEachWay(*closeBtn);
  }
  // As on the best scores: a tap anywhere but on a button closes the panel.
  on(pf::ev::Click, [this](pf::Event&) { close(); });
}

void DailyPanel::open(const std::string& date) {
  // Settled once per opening, so a panel left open past midnight UTC keeps its texts, board and
  // play button on one date.
  date_ = date.empty() ? utcDate(std::time(nullptr)) : date;
  const std::optional<DailyChallenge> c = dailyChallenge(date_);
  // Level 0 is shown when the date yields no challenge.
  dayLine->setText(date_ + "   LEVEL " + std::to_string(c ? c->level : 0));
  const int best = PlayerSettings::dailyBest(date_);
  // A best of 0 is a real score; a negative one means none.
  bestLine->setText(best < 0 ? "No score of yours today yet." : "YOUR BEST TODAY: " + std::to_string(best));
  board->showDay(date_);
  nav.clear();
  visible = true;
  pf::trace("daily", {{"visible", pf::jsonBool(true)},
                      {"date", pf::jsonString(date_)},
                      {"level", pf::jsonInt(c ? c->level : 0)},
                      {"seed", pf::jsonInt(c ? static_cast<std::int64_t>(c->seed) : 0)}});
}

void DailyPanel::close() {
  // A repeated close neither stops the board again nor traces a second time.
  if (!visible) return;
  visible = false;
  nav.clear();
  board->stop();
  pf::trace("daily", {{"visible", pf::jsonBool(false)}});
}

// Borrowed pointers, gathered afresh on each call with the board's current buttons between play
// and close.
std::vector<pf::Button*> DailyPanel::buttons() const {
  std::vector<pf::Button*> out = {playBtn.get()};
  for (pf::Button* b : board->buttons()) out.push_back(b);
  out.push_back(closeBtn.get());
  return out;
}

bool DailyPanel::onKey(int keyCode) {
  if (!visible) return false;
  // With nothing highlighted, Return plays: the panel is there for it.
  return nav.panelKey(keyCode, buttons(), playBtn.get(), [this] { close(); });
}

}  // namespace mv
