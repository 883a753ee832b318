// The menu's screens at every screen shape: nothing a player reads or presses
// lies off the picture or under something else, and the keys alone reach and
// press every control (the pad's d-pad and A arrive as these same keys).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "events/GameEvent.h"
#include "menu/DailyPanel.h"
#include "menu/DifficultyChoice.h"
#include "menu/HighScorePanel.h"
#include "menu/NamePanel.h"
#include "menu/SettingsPanel.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Clock.h"
#include "platform/Tween.h"
#include "tests/LayoutBoxes.h"
#include "tests/TestStore.h"

namespace {

using mv::Welcome;

enum class Screen { Menu, Selector, Settings, Controls, Scores, Difficulty };

const char* screenName(Screen s) {
  switch (s) {
    case Screen::Menu:
      return "menu";
    case Screen::Selector:
      return "selector";
    case Screen::Settings:
      return "settings";
    case Screen::Controls:
      return "controls";
    case Screen::Scores:
      return "scores";
    case Screen::Difficulty:
      return "difficulty";
  }
  return "?";
}

struct Profile {
  int w, h;
};
constexpr Profile kProfiles[] = {{480, 320}, {960, 640}, {1136, 640}, {1024, 768}, {2048, 1536}};
constexpr Screen kScreens[] = {Screen::Menu,     Screen::Selector, Screen::Settings,
                               Screen::Controls, Screen::Scores,   Screen::Difficulty};

using mv::test::NamedBox;
using mv::test::overlap;
using mv::test::screenBox;

// The ink of a text field rather than its layout box.
pf::Rect textBox(const pf::TextField& t, pf::TextField::Align align) {
  const pf::Rect box = t.contentBounds();
  const double w = t.textWidth();
  double x = box.x;
  if (align == pf::TextField::Align::Center) x += (box.w - w) / 2;
  if (align == pf::TextField::Align::Right) x += box.w - w;
  const pf::Affine g = t.globalTransform();
  const pf::Point a = g.apply({x, box.y}), b = g.apply({x + w, box.y + box.h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

class MenuScreens : public ::testing::Test {
 protected:
  void build(Profile p) {
    mv::DeviceProfile::getDeviceType(p.w, p.h);
    mv::test::installFreshStore("menu-screens");
    // Every level cleared with a long score: the widest marks and numbers.
    mv::Progress::store->set("levelClearedNum", std::int64_t{25});
    mv::Progress::store->set("soScore", std::vector<double>(50, 99999));
    menu = std::make_shared<Welcome>();
    pf::stage().addChild(menu);
  }
  void TearDown() override {
    if (menu) {
      menu->ssClip->deActivate();
      pf::stage().removeChild(menu.get());
    }
    pf::Tweens::clear();
  }
  void open(Screen s) {
    switch (s) {
      case Screen::Menu:
        break;
      case Screen::Selector:
        menu->showMenu(true);
        break;
      case Screen::Settings:
        menu->settingsPanel->open();
        break;
      case Screen::Controls:
        menu->settingsPanel->open();
        menu->settingsPanel->controlsBtn->press();
        break;
      case Screen::Scores:
        menu->highScorePanel->open();
        for (auto& w : menu->highScorePanel->watchBtns) w->visible = true;  // as with every replay kept
        break;
      case Screen::Difficulty:
        menu->difficultyPanel->open(nullptr);
        break;
    }
    pf::stepFrames(30);  // past any glide
  }

  // What a player reads or presses on the screen, named.
  std::vector<NamedBox> boxes(Screen s) const {
    std::vector<NamedBox> out;
    auto add = [this, &out](const std::string& name, const pf::Node* n) {
      for (const pf::Node* p = n; p != menu.get(); p = p->parent())
        if (!p || !p->visible) return;  // on a page not shown
      out.push_back({name, screenBox(*n)});
    };
    using A = pf::TextField::Align;
    switch (s) {
      case Screen::Menu:
        out.push_back({"title", Welcome::titleBox()});
        add("play", menu->startButton.get());
        add("scores", menu->highScoreBtn.get());
        add("more games", menu->moreGamesBtn.get());
        add("settings", menu->settingsBtn.get());
        break;
      case Screen::Selector: {
        const auto& ss = *menu->ssClip;
        out.push_back({"title", ss.titleBox()});
        add("back", ss.backBtn.get());
        add("previous page", ss.prevBtn.get());
        add("next page", ss.nextBtn.get());
        for (size_t i = 0; i < ss.pageDots.size(); ++i)
          add("dot " + std::to_string(i + 1), ss.pageDots[i].get());
        for (int k = 0; k < mv::StageSelector::perPage; ++k)
          add("level " + std::to_string(k + 1), ss.thumbButtons[static_cast<size_t>(k)].get());
        break;
      }
      case Screen::Settings: {
        const auto& sp = *menu->settingsPanel;
        out.push_back({"title", textBox(*sp.title, A::Center)});
        for (size_t i = 0; i < sp.rowLabels.size(); ++i)
          out.push_back({"label " + sp.rowLabels[i]->text(), textBox(*sp.rowLabels[i], A::Left)});
        for (pf::Button* b : sp.buttons())
          if (b->visible) out.push_back({"control at row " + std::to_string(out.size()), screenBox(*b)});
        break;
      }
      case Screen::Controls: {
        const auto& cp = *menu->settingsPanel->controls;
        out.push_back({"title", textBox(*cp.title, A::Center)});
        add("close", cp.closeBtn.get());
        for (size_t i = 0; i < cp.cells.size(); ++i)
          if (!cp.cells[i]->text().empty())
            out.push_back({"\"" + cp.cells[i]->text() + "\"", textBox(*cp.cells[i], A::Left)});
        break;
      }
      case Screen::Scores: {
        const auto& hp = *menu->highScorePanel;
        out.push_back({"title", textBox(*hp.title, A::Center)});
        add("close", hp.closeBtn.get());
        for (size_t i = 0; i < hp.scoreFields.size(); ++i) {
          if (hp.scoreFields[i]->parent()->visible)
            out.push_back({"score " + std::to_string(i + 1), textBox(*hp.scoreFields[i], A::Right)});
          add("watch " + std::to_string(i + 1), hp.watchBtns[i].get());
        }
        break;
      }
      case Screen::Difficulty: {
        const auto& dp = *menu->difficultyPanel;
        out.push_back({"title", textBox(*dp.title, A::Center)});
        for (const auto& l : dp.lines) out.push_back({"\"" + l->text() + "\"", textBox(*l, A::Center)});
        for (mv::Difficulty d : mv::kDifficulties)
          out.push_back({std::string("plate ") + mv::difficultyName(d), screenBox(*dp.choice->button(d))});
        break;
      }
    }
    return out;
  }

  std::shared_ptr<Welcome> menu;
};

// Each screen at each shape: one line for each box off the picture and each
// pair of boxes that collide.
TEST_F(MenuScreens, NothingCoversAnotherOrLeavesThePicture) {
  for (const Profile p : kProfiles)
    for (const Screen s : kScreens) {
      build(p);
      open(s);
      const auto all = boxes(s);
      ASSERT_GE(all.size(), 4u) << screenName(s);  // the screen was built and shown
      EXPECT_EQ(mv::test::layoutFaults(all), "") << screenName(s) << " at " << p.w << "x" << p.h;
      TearDown();
      menu.reset();
    }
}

// On the small screen every button of the menu, the selector and the panels,
// their switches, sliders and watch buttons, takes a fingertip's press: 40
// units (pixels there) each way, and no two presses that a panel shows at
// once share a point.
TEST_F(MenuScreens, TheSmallScreensButtonsAreFingerSized) {
  build({480, 320});
  auto hitBox = [](const pf::Button& b) {
    const pf::Node& hit = *b.hitState;
    return hit.boundsThrough(b.globalTransform() * hit.localTransform());
  };
  auto& sp = *menu->settingsPanel;
  auto& hp = *menu->highScorePanel;
  using Named = std::vector<std::pair<std::string, pf::Button*>>;
  Named settings = {{"settings' close", sp.closeBtn.get()},
                    {"settings' controls", sp.controlsBtn.get()},
                    {"music volume", sp.musicSlider->handle.get()},
                    {"effects volume", sp.effectsSlider->handle.get()}};
  for (const auto& [name, t] :
       {std::pair{"music", sp.musicToggle}, std::pair{"effects", sp.effectsToggle},
        std::pair{"aim guide", sp.aimToggle}, std::pair{"fullscreen", sp.fullscreenToggle}})
    if (t) {
      settings.push_back({std::string(name) + " on", t->onBtn.get()});
      settings.push_back({std::string(name) + " off", t->offBtn.get()});
    }
  Named scores = {{"scores' close", hp.closeBtn.get()},
                  {"previous scores", hp.prevPageBtn.get()},
                  {"next scores", hp.nextPageBtn.get()}};
  for (size_t i = 0; i < hp.watchBtns.size(); ++i)
    scores.push_back({"watch " + std::to_string(i + 1), hp.watchBtns[i].get()});
  Named buttons = {{"play", menu->startButton.get()},
                   {"scores", menu->highScoreBtn.get()},
                   {"settings", menu->settingsBtn.get()},
                   {"back", menu->ssClip->backBtn.get()},
                   {"previous page", menu->ssClip->prevBtn.get()},
                   {"next page", menu->ssClip->nextBtn.get()},
                   {"controls' close", sp.controls->closeBtn.get()}};
  for (size_t i = 0; i < menu->ssClip->pageDots.size(); ++i)
    buttons.push_back({"dot " + std::to_string(i + 1), menu->ssClip->pageDots[i].get()});
  buttons.insert(buttons.end(), settings.begin(), settings.end());
  buttons.insert(buttons.end(), scores.begin(), scores.end());
  for (const auto& [name, b] : buttons) {
    const pf::Rect r = hitBox(*b);
    EXPECT_GE(std::min(r.w, r.h), 40 - 1e-6) << name << " is " << r.w << "x" << r.h;
  }
  // Hidden ones (a switch's other face, another page's rows) take no press.
  auto shown = [](const pf::Button* b) {
    for (const pf::Node* n = b; n; n = n->parent())
      if (!n->visible) return false;
    return true;
  };
  auto noOverlap = [&](const Named& group, const std::string& where) {
    std::ostringstream faults;
    for (size_t i = 0; i < group.size(); ++i)
      for (size_t j = i + 1; j < group.size(); ++j)
        if (shown(group[i].second) && shown(group[j].second) &&
            overlap(hitBox(*group[i].second), hitBox(*group[j].second)))
          faults << " [" << group[i].first << " / " << group[j].first << "]";
    EXPECT_EQ(faults.str(), "") << where;
  };
  sp.open();
  for (bool on : {true, false}) {
    for (auto* t :
         {sp.musicToggle.get(), sp.effectsToggle.get(), sp.aimToggle.get(), sp.fullscreenToggle.get()})
      if (t) t->set(on);
    noOverlap(settings, on ? "settings, switches on" : "settings, switches off");
  }
  sp.close();
  hp.open();
  for (auto& w : hp.watchBtns) w->visible = true;
  ASSERT_GT(hp.pages.size(), 1u);  // too many rows for one page here
  for (size_t k = 0; k < hp.pages.size(); ++k) {
    hp.showPage(static_cast<int>(k));
    noOverlap(scores, "scores, page " + std::to_string(k + 1));
  }
}

// What the keys can reach from a screen's first highlight: a walk over the
// arrows' moves from every button reached.
class KeyWalk : public MenuScreens {
 protected:
  std::set<pf::Button*> walk(mv::KeyNav& nav, const std::vector<pf::Button*>& buttons) {
    std::set<pf::Button*> seen;
    std::vector<pf::Button*> todo;
    nav.clear();
    pf::stage().key(SDLK_DOWN);  // the first arrow only shows the highlight
    if (nav.current()) todo.push_back(nav.current());
    while (!todo.empty()) {
      pf::Button* b = todo.back();
      todo.pop_back();
      if (!seen.insert(b).second) continue;
      for (int key : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN}) {
        nav.select(b);
        pf::stage().key(key);
        if (nav.current() && std::find(buttons.begin(), buttons.end(), nav.current()) != buttons.end())
          todo.push_back(nav.current());
      }
    }
    nav.clear();
    return seen;
  }
  static std::string missing(const std::vector<pf::Button*>& buttons, const std::set<pf::Button*>& seen) {
    std::string out;
    for (size_t i = 0; i < buttons.size(); ++i)
      if (mv::KeyNav::pressable(buttons[i]) && !seen.count(buttons[i]))
        out += " #" + std::to_string(i) + (buttons[i]->name.empty() ? "" : "(" + buttons[i]->name + ")");
    return out;
  }
};

TEST_F(KeyWalk, TheArrowsReachEveryControlOfEachPanelAtEveryShape) {
  for (const Profile p : kProfiles) {
    build(p);
    open(Screen::Settings);
    auto& sp = *menu->settingsPanel;
    // Both faces of each switch: the walk runs once with every switch on and once off.
    for (bool on : {true, false}) {
      for (auto* t :
           {sp.musicToggle.get(), sp.effectsToggle.get(), sp.aimToggle.get(), sp.fullscreenToggle.get()})
        if (t) t->set(on);
      // Listed before the walk: sideways on the difficulty picks another,
      // which on the small screen shows another plate.
      const std::vector<pf::Button*> listed = sp.buttons();
      EXPECT_EQ(missing(listed, walk(sp.nav, listed)), "")
          << "settings, switches " << (on ? "on" : "off") << ", at " << p.w << "x" << p.h;
    }
    sp.close();
    open(Screen::Scores);
    auto& hp = *menu->highScorePanel;
    EXPECT_EQ(missing(hp.buttons(), walk(hp.nav, hp.buttons())), "") << "scores at " << p.w << "x" << p.h;
    // The World tab (offline here: its tabs and the level chooser).
    hp.showTab(true);
    EXPECT_EQ(missing(hp.buttons(), walk(hp.nav, hp.buttons())), "") << "world tab at " << p.w << "x" << p.h;
    hp.showTab(false);
    hp.close();
    // Today's challenge and the name panel: every button reached, Escape leaves.
    auto& dp = *menu->dailyPanel;
    dp.open("2026-12-25");
    EXPECT_EQ(missing(dp.buttons(), walk(dp.nav, dp.buttons())), "") << "daily at " << p.w << "x" << p.h;
    pf::stage().key(SDLK_ESCAPE);
    EXPECT_FALSE(dp.visible);
    auto& np = *menu->namePanel;
    np.open();
    EXPECT_EQ(missing(np.buttons(), walk(np.nav, np.buttons())), "") << "name at " << p.w << "x" << p.h;
    pf::stage().key(SDLK_ESCAPE);
    EXPECT_FALSE(np.visible);
    std::vector<pf::Button*> menuButtons = {menu->startButton.get(), menu->highScoreBtn.get(),
                                            menu->moreGamesBtn.get(), menu->settingsBtn.get(),
                                            menu->dailyBtn.get()};
    EXPECT_EQ(missing(menuButtons, walk(menu->nav, menuButtons)), "") << "menu at " << p.w << "x" << p.h;
    TearDown();
    menu.reset();
  }
}

TEST_F(KeyWalk, ReturnPressesWhatIsHighlighted) {
  build({1136, 640});
  open(Screen::Settings);
  auto& sp = *menu->settingsPanel;
  // Return flips a switch and keeps the highlight on its new face.
  pf::stage().key(SDLK_DOWN);
  ASSERT_TRUE(sp.nav.current() == sp.musicToggle->onBtn.get() ||
              sp.nav.current() == sp.musicToggle->offBtn.get());
  const bool was = sp.musicToggle->isOn();
  pf::stage().key(SDLK_RETURN);
  EXPECT_NE(sp.musicToggle->isOn(), was);
  EXPECT_EQ(sp.nav.current(), was ? sp.musicToggle->offBtn.get() : sp.musicToggle->onBtn.get());
  // Sideways on a slider steps it a tenth at a time, to its ends and no further.
  sp.nav.select(sp.effectsSlider->handle.get());
  sp.effectsSlider->set(0.75);
  pf::stage().key(SDLK_RIGHT);
  EXPECT_NEAR(sp.effectsSlider->value(), 0.8, 1e-9);
  for (int i = 0; i < 5; ++i) pf::stage().key(SDLK_RIGHT);
  EXPECT_DOUBLE_EQ(sp.effectsSlider->value(), 1.0);
  pf::stage().key(SDLK_LEFT);
  EXPECT_NEAR(sp.effectsSlider->value(), 0.9, 1e-9);
  EXPECT_EQ(sp.nav.current(), sp.effectsSlider->handle.get());  // the highlight stayed
  // The controls panel over the settings: Escape closes it alone.
  sp.nav.select(sp.controlsBtn.get());
  pf::stage().key(SDLK_RETURN);
  EXPECT_TRUE(sp.controls->visible);
  pf::stage().key(SDLK_ESCAPE);
  EXPECT_FALSE(sp.controls->visible);
  EXPECT_TRUE(sp.visible);
  // The close button, then Escape on the scores panel.
  sp.nav.select(sp.closeBtn.get());
  pf::stage().key(SDLK_RETURN);
  EXPECT_FALSE(sp.visible);

  open(Screen::Scores);
  auto& hp = *menu->highScorePanel;
  std::vector<int> watched;
  menu->on(mv::GameEvent::CHANGE_SCREEN, [&watched](pf::Event& e) {
    watched.push_back(dynamic_cast<mv::GameEvent&>(e).paramInt("level"));
  });
  hp.nav.select(hp.watchBtns[4].get());
  pf::stage().key(SDLK_RETURN);
  EXPECT_EQ(watched, std::vector<int>{5});
  EXPECT_TRUE(hp.visible);  // watching is the replay's business, not a close
  pf::stage().key(SDLK_ESCAPE);
  EXPECT_FALSE(hp.visible);
}

// The small screen's scores come a page at a time: a press on a page button
// turns the page (round from the last to the first) and keeps the panel up,
// and the keys reach only the page shown.
TEST_F(KeyWalk, TheSmallScreensScoresTurnPages) {
  build({480, 320});
  open(Screen::Scores);
  auto& hp = *menu->highScorePanel;
  const int count = static_cast<int>(hp.pages.size());
  ASSERT_GT(count, 1);
  EXPECT_EQ(hp.page, 0);
  hp.nav.select(hp.nextPageBtn.get());
  for (int k = 1; k <= count; ++k) {
    pf::stage().key(SDLK_RETURN);
    EXPECT_EQ(hp.page, k % count);
    EXPECT_TRUE(hp.visible);
  }
  hp.prevPageBtn->press();
  EXPECT_EQ(hp.page, count - 1);
  EXPECT_TRUE(mv::KeyNav::pressable(hp.watchBtns.back().get()));
  EXPECT_FALSE(mv::KeyNav::pressable(hp.watchBtns.front().get()));
  EXPECT_EQ(missing(hp.buttons(), walk(hp.nav, hp.buttons())), "");
  hp.close();
  hp.open();  // each opening starts on the first page
  EXPECT_EQ(hp.page, 0);
}

// Sideways on the difficulty picks the neighbour, stopping at the ends, and
// each pick is saved at once. Return picks the highlighted plate of the row;
// the small screen's single plate moves on to the next difficulty instead.
TEST_F(KeyWalk, TheDifficultySteps) {
  using mv::Difficulty;
  struct Step {
    int key;
    Difficulty after;
  };
  struct Case {
    Profile screen;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {{1136, 640},
       {{SDLK_LEFT, Difficulty::Relaxed},
        {SDLK_LEFT, Difficulty::Relaxed},
        {SDLK_RIGHT, Difficulty::Normal},
        {SDLK_RIGHT, Difficulty::Hard},
        {SDLK_RIGHT, Difficulty::Hard},
        {SDLK_RETURN, Difficulty::Hard}}},
      {{480, 320},
       {{SDLK_LEFT, Difficulty::Relaxed},
        {SDLK_LEFT, Difficulty::Relaxed},
        {SDLK_RIGHT, Difficulty::Normal},
        {SDLK_RETURN, Difficulty::Hard},
        {SDLK_RETURN, Difficulty::Relaxed},
        {SDLK_RIGHT, Difficulty::Normal}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.w) + "x" + std::to_string(c.screen.h));
    build(c.screen);
    mv::PlayerSettings::setDifficulty(Difficulty::Normal);
    open(Screen::Settings);
    auto& sp = *menu->settingsPanel;
    auto& dc = *sp.difficultyChoice;
    ASSERT_EQ(dc.chosen(), Difficulty::Normal);
    sp.nav.select(dc.button(Difficulty::Normal));
    for (const Step& st : c.steps) {
      pf::stage().key(st.key);
      EXPECT_EQ(dc.chosen(), st.after) << SDL_GetKeyName(st.key);
      EXPECT_EQ(mv::PlayerSettings::difficulty(), st.after) << SDL_GetKeyName(st.key);
      EXPECT_EQ(sp.nav.current(), dc.button(st.after)) << SDL_GetKeyName(st.key);
      EXPECT_TRUE(mv::KeyNav::pressable(sp.nav.current())) << SDL_GetKeyName(st.key);
    }
    EXPECT_TRUE(sp.visible);
    sp.close();
    TearDown();
    menu.reset();
  }
  mv::PlayerSettings::setDifficulty(Difficulty::Normal);  // as the other tests expect
}

TEST_F(KeyWalk, TheSelectorsBackButtonIsUpFromTheTopRow) {
  build({1136, 640});
  open(Screen::Selector);
  auto& ss = *menu->ssClip;
  pf::stage().key(SDLK_UP);  // shows the highlight on the first open level
  ASSERT_EQ(ss.highlightLevel, 1);
  pf::stage().key(SDLK_UP);
  EXPECT_EQ(ss.highlightLevel, 0);
  EXPECT_EQ(ss.nav.current(), ss.backBtn.get());
  pf::stage().key(SDLK_DOWN);
  EXPECT_EQ(ss.highlightLevel, 1);
  pf::stage().key(SDLK_UP);
  pf::stage().key(SDLK_RETURN);
  EXPECT_FALSE(ss.visible);
  EXPECT_TRUE(menu->visible);
}

// However the page turns, the lit dot and the greyed arrows follow it.
TEST_F(MenuScreens, DotsAndArrowsFollowEveryWayOfTurning) {
  build({1136, 640});
  open(Screen::Selector);
  auto& ss = *menu->ssClip;
  auto litPage = [&ss] {
    for (size_t i = 0; i < ss.pageDots.size(); ++i)
      if (std::abs(ss.pageDots[i]->x - ss.currentDot->x) < 1e-9) return static_cast<int>(i);
    return -1;
  };
  struct Turn {
    const char* what;
    int key;       // 0: the wheel
    double wheel;  // steps
    int page;      // where it lands
  };
  const Turn turns[] = {
      {"Right", SDLK_RIGHT, 0, 1},
      {"Page Down", SDLK_PAGEDOWN, 0, 2},
      {"wheel toward", 0, -1, 3},
      {"Page Down", SDLK_PAGEDOWN, 0, 4},
      {"Right at the end", SDLK_RIGHT, 0, 4},
      {"wheel away", 0, 1, 3},
      {"Page Up", SDLK_PAGEUP, 0, 2},
      {"Left", SDLK_LEFT, 0, 1},
      {"Left", SDLK_LEFT, 0, 0},
  };
  for (const Turn& t : turns) {
    if (t.key)
      pf::stage().key(t.key);
    else
      ss.onWheel(t.wheel);
    pf::stepFrames(30);
    EXPECT_EQ(ss.currentID, t.page) << t.what;
    EXPECT_EQ(litPage(), t.page) << t.what;
    EXPECT_EQ(ss.prevBtn->enabled, t.page > 0) << t.what;
    EXPECT_EQ(ss.nextBtn->enabled, t.page < mv::StageSelector::pageCount - 1) << t.what;
  }
}

TEST_F(MenuScreens, TheSelectorMarksClearedLevelsAndShowsNoSlotAfterTheLast) {
  build({1136, 640});
  mv::Progress::store->set("levelClearedNum", std::int64_t{2});
  std::vector<double> scores(50, -1);
  scores[2] = 12345;  // level 2 has a best, level 1 none
  mv::Progress::store->set("soScore", scores);
  open(Screen::Selector);
  const auto& th = menu->ssClip->thumbButtons;
  EXPECT_TRUE(th[0]->clearedMark->visible);
  EXPECT_EQ(th[0]->bestText->text(), "");
  EXPECT_TRUE(th[1]->clearedMark->visible);
  EXPECT_EQ(th[1]->bestText->text(), "12345");
  EXPECT_FALSE(th[2]->clearedMark->visible);  // open, not cleared
  for (size_t k = 25; k < th.size(); ++k) EXPECT_FALSE(th[k]->visible) << "slot " << k + 1;
  // Level 25 stands alone in the middle of its page.
  EXPECT_NEAR(th[24]->x, th[1]->x, 1e-9);
}

}  // namespace

namespace {

// A leaderboard that records the name it is given.
struct NameSink : mv::Leaderboard {
  void reportScoreForCategory(int, const std::string&) override {}
  void setPlayer(const std::string& name) override { given = name; }
  std::string given;
};

TEST_F(KeyWalk, TheNamePanelTakesKeysAndThePadAndKeepsTheName) {
  build({1136, 640});
  NameSink sink;
  mv::Services::leaderboard = &sink;
  auto& np = *menu->namePanel;
  mv::PlayerSettings::setPlayerName("");
  np.open();
  // OK with no name yet keeps the panel: the boards need one.
  np.okBtn->press();
  EXPECT_TRUE(np.visible);
  for (int key : {SDLK_a, SDLK_n, SDLK_SPACE, SDLK_SPACE, SDLK_7, SDLK_BACKSPACE}) pf::stage().key(key);
  EXPECT_EQ(np.name(), "AN ");
  EXPECT_EQ(np.nav.current(), nullptr) << "after typed letters Return means OK";
  // The pad's way: the highlight starts on A; Return (the pad's A) types it.
  np.nav.select(np.keys.front().get());
  pf::stage().key(SDLK_RETURN);
  EXPECT_EQ(np.name(), "AN A");
  for (int i = 0; i < 20; ++i) np.type('Z');
  EXPECT_EQ(np.name().size(), mv::NamePanel::maxLength);
  for (size_t i = 0; i < mv::NamePanel::maxLength - 4; ++i) np.erase();
  np.okBtn->press();
  EXPECT_FALSE(np.visible);
  EXPECT_EQ(mv::PlayerSettings::playerName(), "AN A");
  EXPECT_EQ(sink.given, "AN A") << "the runs waiting for a name go now";
  // Cancel keeps the name there was.
  np.open();
  pf::stage().key(SDLK_b);
  pf::stage().key(SDLK_ESCAPE);
  EXPECT_EQ(mv::PlayerSettings::playerName(), "AN A");
  mv::Services::leaderboard = nullptr;
  mv::PlayerSettings::setPlayerName("");
}

}  // namespace
