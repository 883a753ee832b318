/*
 * Lets the player pick a difficulty, either from a row of plates or in a panel that asks for it. A
 * press on a plate or a step by key lights the new choice first and then tells the owner's
 * callback. The panel wires that callback to pick(), which hides the panel, saves the setting and
 * runs the continuation given to open(). Plates and difficulties share one index, so plates_ and
 * kDifficulties must keep the same order.
 */
#include "menu/DifficultyChoice.h"

#include <SDL.h>

#include "core/PlayerSettings.h"
#include "platform/Trace.h"
#include "ui/UiKit.h"

namespace mv {

namespace {
constexpr unsigned kTitleColor = 0xFFFE32;
constexpr unsigned kTextColor = 0xE8D9B0;
// The plates not chosen stay readable but step back.
constexpr double kUnchosenAlpha = 0.55;
constexpr double kGap = 12;
}  // namespace

DifficultyChoice::DifficultyChoice(double w, double h, std::function<void(Difficulty)> onChoose, bool compact)
    : onChoose_(std::move(onChoose)), compact_(compact) {
  for (size_t i = 0; i < kDifficulties.size(); ++i) {
    const Difficulty d = kDifficulties[i];
    auto b = UiKit::plateButton(difficultyTitle(d), w, h, static_cast<int>(h * 0.5));
    // In a row the middle plate sits at 0: with w 140 and the gap of 12 the three stand at -152, 0
    // and 152. Compact plates lie on top of one another, and set() shows just one.
    b->x = compact ? 0 : (static_cast<double>(i) - 1) * (w + kGap);
    b->on(pf::ev::Click, [this, i](pf::Event&) {
      // Compact: the plate shown is the chosen one, and a press moves on.
      const Difficulty picked = compact_ ? kDifficulties[(i + 1) % kDifficulties.size()] : kDifficulties[i];
      set(picked);
      if (onChoose_) onChoose_(picked);
    });
    addChild(b);
    plates_[i] = b;
  }
  set(Difficulty::Normal);
}

void DifficultyChoice::set(Difficulty d) {
  chosen_ = d;
  for (size_t i = 0; i < plates_.size(); ++i) {
    plates_[i]->alpha = kDifficulties[i] == d ? 1 : kUnchosenAlpha;
    if (compact_) plates_[i]->visible = kDifficulties[i] == d;
  }
}

void DifficultyChoice::step(int dx) {
  // The enum's value serves as the index into kDifficulties, so the two orders must agree. Any dx
  // moves a single place; from the last, index 2, a step right gives 3 and is dropped without a
  // callback, whereas a compact press wraps round to 0.
  const int at = static_cast<int>(chosen_) + (dx > 0 ? 1 : -1);
  if (dx == 0 || at < 0 || at >= static_cast<int>(kDifficulties.size())) return;
  set(kDifficulties[static_cast<size_t>(at)]);
  if (onChoose_) onChoose_(chosen_);
}

pf::Button* DifficultyChoice::button(Difficulty d) const {
  for (size_t i = 0; i < plates_.size(); ++i)
    if (kDifficulties[i] == d) return plates_[i].get();
  // Reached only for a value that is not in kDifficulties.
  return nullptr;
}

std::vector<pf::Button*> DifficultyChoice::buttons() const {
  if (compact_) return {button(chosen_)};
  return {plates_[0].get(), plates_[1].get(), plates_[2].get()};
}

DifficultyPanel::DifficultyPanel() {
  UiKit::panelFrame(*this, &cover_, &box_)->mouseEnabled = false;
  title = UiKit::label("DIFFICULTY", 34, kTitleColor, 0, -190, 400);
  box_->addChild(title);
  lines = {UiKit::label("How hard should the chain push?", 20, kTextColor, 0, -100, 460),
           UiKit::label("Relaxed rolls slower, hard faster.", 18, kTextColor, 0, -68, 460),
           UiKit::label("You can change it in the settings.", 18, kTextColor, 0, 90, 460)};
  for (const auto& l : lines) box_->addChild(l);
  choice = std::make_shared<DifficultyChoice>(140, 48, [this](Difficulty d) { pick(d); });
  choice->y = 10;
  box_->addChild(choice);
  visible = false;
}

void DifficultyPanel::open(std::function<void()> onDone) {
  onDone_ = std::move(onDone);
  // Starts from normal, not from the saved setting; set() makes no callback, so this does not
  // count as a pick.
  choice->set(Difficulty::Normal);
  visible = true;
  // Normal is preselected: Return alone keeps it.
  nav_.clear();
  nav_.move({choice->button(Difficulty::Normal)}, 0, 0);
  pf::trace("difficultyPanel", {{"visible", pf::jsonBool(true)}});
}

bool DifficultyPanel::onKey(int keyCode) {
  if (!visible) return false;
  int dx = 0, dy = 0;
  if (KeyNav::arrow(keyCode, &dx, &dy)) {
    nav_.move(choice->buttons(), dx, dy);
  } else if (KeyNav::enter(keyCode)) {
    nav_.press(choice->buttons(), choice->button(Difficulty::Normal));
  } else if (keyCode == SDLK_ESCAPE) {
    // Still a full pick: normal is saved and the continuation runs.
    pick(Difficulty::Normal);  // backing out keeps the preselected choice
  }
  return true;  // nothing under the panel hears keys while it asks
}

void DifficultyPanel::pick(Difficulty d) {
  // One pick per opening: once the panel is hidden, a further press changes nothing.
  if (!visible) return;
  visible = false;
  nav_.clear();
  // Saved before the continuation runs, so that it already finds the new setting.
  PlayerSettings::setDifficulty(d);
  pf::trace("difficultyPanel", {{"visible", pf::jsonBool(false)}});
  if (onDone_) {
    // Taken out of the member before the call, so a continuation that opens the panel again can
    // store a new one without it being cleared afterwards.
    auto done = std::move(onDone_);
    onDone_ = nullptr;
    done();
  }
}

}  // namespace mv
