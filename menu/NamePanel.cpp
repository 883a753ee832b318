/*
 * Builds a panel of on-screen letter keys and edits a working copy of the player's name. Clicks on
 * the keys and keyboard input both end in type() and erase(), which change name_ and redraw the
 * field. Nothing reaches the settings until accept(), which then closes through cancel(), so both
 * ways out share one closing path. open() has to run first, as it loads the name and stores the
 * callback run on closing.
 */
#include "menu/NamePanel.h"

#include <SDL.h>

#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Services.h"
#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kNameColor = 0xFFFFFF;
constexpr const char* kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int kColumns = 10;
}  // namespace

NamePanel::NamePanel() {
  visible = false;
  UiKit::panelFrame(*this, &cover, &box);
  const bool small = DeviceProfile::gameHeight < 480;
  // The cover takes the taps outside the box, which mean nothing here: a
  // name is left by OK or CANCEL only.
  cover->on(pf::ev::Click, [](pf::Event& e) { e.stopPropagation(); });
  title = UiKit::label("YOUR NAME ON THE WORLD BOARDS", 22, kTitleColor, 0, -185, 500);
  box->addChild(title);
  field = UiKit::label("", 30, kNameColor, 0, -140, 400);
  box->addChild(field);
  const double keyW = 44, keyH = small ? 44 : 36, gap = 4;
  // Centre of the first column, with the whole row centred on the box: ten keys of 44 with gaps of
  // 4 span 476, so the centres run from -216 to 216.
  const double left = -(kColumns * (keyW + gap) - gap) / 2 + keyW / 2;
  const std::string letters = kLetters;
  for (size_t i = 0; i < letters.size(); ++i) {
    const char c = letters[i];
    auto k = UiKit::plateButton(c == ' ' ? "SPACE" : std::string(1, c), c == ' ' ? 2 * keyW + gap : keyW,
                                keyH, 18);
    k->name = c == ' ' ? "nameSpace" : std::string("name") + c;
    const int col = static_cast<int>(i) % kColumns, row = static_cast<int>(i) / kColumns;
    // SPACE is as wide as two keys and their gap, so its centre moves half a step right: at index
    // 36 it falls in column 6, and 72 becomes 96, covering columns 6 and 7.
    k->x = left + col * (keyW + gap) + (c == ' ' ? (keyW + gap) / 2 : 0);
    k->y = -80 + row * (keyH + gap);
    k->on(pf::ev::Click, [this, c](pf::Event& e) {
      e.stopPropagation();
      type(c);
    });
    box->addChild(k);
    keys.push_back(k);
  }
  auto action = [this](const char* label, double x, std::function<void()> act) {
    auto b = UiKit::plateButton(label, 120, 34, 17);
    b->x = x;
    b->y = 150;
    b->on(pf::ev::Click, [act = std::move(act)](pf::Event& e) {
      e.stopPropagation();
      act();
    });
    box->addChild(b);
    return b;
  };
  delBtn = action("DELETE", -140, [this] { erase(); });
  okBtn = action("OK", 0, [this] { accept(); });
  cancelBtn = action("CANCEL", 140, [this] { cancel(); });
  box->on(pf::ev::Click, [](pf::Event& e) { e.stopPropagation(); });
}

void NamePanel::open(std::function<void()> onDone) {
  onDone_ = std::move(onDone);
  name_ = PlayerSettings::playerName();
  // A stored name may be longer than the panel allows; it is cut here so the length check in
  // type() holds.
  if (name_.size() > maxLength) name_.resize(maxLength);
  showName();
  nav.clear();
  nav.select(keys.front().get());
  visible = true;
  pf::trace("nameEntry", {{"visible", pf::jsonBool(true)}});
}

void NamePanel::type(char c) {
  // Drops a letter past the limit, a leading space and a second space in a row, so at most one
  // trailing space is left for accept() to trim.
  if (name_.size() >= maxLength || (c == ' ' && (name_.empty() || name_.back() == ' '))) return;
  name_ += c;
  showName();
}

void NamePanel::erase() {
  if (!name_.empty()) name_.pop_back();
  showName();
}

void NamePanel::showName() { field->setText(name_ + "_"); }

void NamePanel::accept() {
  while (!name_.empty() && name_.back() == ' ') name_.pop_back();
  if (name_.empty()) return;  // the boards need a name: OK waits for one
  if (name_ != PlayerSettings::playerName()) {
    PlayerSettings::setPlayerName(name_);
    if (Services::leaderboard) Services::leaderboard->setPlayer(name_);
  }
  cancel();
}

void NamePanel::cancel() {
  // SettingsPanel calls this on its own opening and closing too; a hidden panel must neither trace
  // nor run the callback.
  if (!visible) return;
  visible = false;
  nav.clear();
  pf::trace("nameEntry",
            {{"visible", pf::jsonBool(false)}, {"name", pf::jsonString(PlayerSettings::playerName())}});
  // Moved to a local first, so the callback may call open() again and set a new one without
  // destroying the function being run.
  if (auto done = std::move(onDone_)) done();
}

std::vector<pf::Button*> NamePanel::buttons() const {
  std::vector<pf::Button*> out;
  for (const auto& k : keys) out.push_back(k.get());
  out.push_back(delBtn.get());
  out.push_back(okBtn.get());
  out.push_back(cancelBtn.get());
  return out;
}

bool NamePanel::onKey(int keyCode) {
  if (!visible) return false;
  // A keyboard's letters go straight in and take the highlight away, so that
  // Return after them means OK rather than one more letter.
  if (keyCode == SDLK_ESCAPE) {
    cancel();
  } else if (keyCode == SDLK_BACKSPACE) {
    erase();
  } else if (keyCode >= SDLK_a && keyCode <= SDLK_z) {
    // SDL's letter codes are the lowercase ASCII values, so SDLK_c gives 'A' + 2, which is 'C',
    // with or without Shift.
    type(static_cast<char>('A' + (keyCode - SDLK_a)));
    nav.clear();
  } else if (keyCode >= SDLK_0 && keyCode <= SDLK_9) {
    type(static_cast<char>(keyCode));
    nav.clear();
  } else if (int dx, dy; KeyNav::arrow(keyCode, &dx, &dy)) {
    nav.move(buttons(), dx, dy);
  } else if (KeyNav::enter(keyCode) && keyCode != SDLK_SPACE) {
    nav.press(buttons(), okBtn.get());
  } else if (keyCode == SDLK_SPACE) {
    type(' ');
  } else {
    return false;
  }
  return true;
}

}  // namespace mv
