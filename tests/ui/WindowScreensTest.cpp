// The play screen's window in each of its modes at every screen shape:
// nothing a player reads or presses leaves the picture or covers another,
// and the arrows alone reach every button it shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/DeviceProfile.h"
#include "platform/Display.h"
#include "platform/Tween.h"
#include "tests/LayoutBoxes.h"
#include "tests/TestStore.h"
#include "ui/KeyNav.h"
#include "ui/ResultWindow.h"

namespace {

// A screen size in pixels, handed to getDeviceType() before a window is built.
struct Profile {
  int w, h;
};
constexpr Profile kProfiles[] = {{480, 320}, {960, 640}, {1136, 640}, {1024, 768}, {2048, 1536}};
const char* const kModes[] = {"paused", "gameOver", "stageComplete"};

using mv::test::screenBox;

// The ink of a right-aligned result number rather than its layout box.
pf::Rect numberBox(const pf::TextField& t) {
  // The digits end at the box's right edge, so their left end is that edge less the text width.
  // Both corners are then moved to stage coordinates, which gives a true box as long as the text
  // is not rotated.
  const pf::Rect box = t.contentBounds();
  const pf::Affine g = t.globalTransform();
  const pf::Point a = g.apply({box.x + box.w - t.textWidth(), box.y}),
                  b = g.apply({box.x + box.w, box.y + box.h});
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

class WindowScreens : public ::testing::Test {
 protected:
  // The profile comes first because the window's position is taken from the game size it sets. The
  // figures are filled in for every mode, so whichever texts the mode shows are at their widest.
  void build(Profile p, const char* mode) {
    mv::DeviceProfile::getDeviceType(p.w, p.h);
    mv::test::installFreshStore("window-screens");
    win = std::make_shared<mv::ResultWindow>();
    win->x = mv::DeviceProfile::gameWidth / 2;
    win->y = mv::DeviceProfile::gameHeight / 2;
    pf::stage().addChild(win);
    win->show(mode);
    // The longest figures a level gives.
    win->showScore({99, 99, 0, 9999999, "09:59", "59:59", 999999, 9999999, 9999999});
    win->showGameOverScore(9999999, 9999999);
  }
  // The tests also call this by hand after each window they build, and the framework calls it once
  // more at the end. win is empty by then, so the second call skips the stage.
  void TearDown() override {
    if (win) pf::stage().removeChild(win.get());
    win.reset();
    pf::Tweens::clear();
  }
  // The order must match the names array in the layout test, which labels these buttons by index.
  std::vector<pf::Button*> buttons() const {
    std::vector<pf::Button*> out;
    for (const auto* b :
         {&win->backBtn, &win->levelsBtn, &win->replayBtn, &win->nextBtn, &win->musicBtn, &win->musicMuteBtn,
          &win->sndBtn, &win->sndMuteBtn, &win->homeBtn, &win->settingsBtn})
      out.push_back(b->get());
    return out;
  }
  std::shared_ptr<mv::ResultWindow> win;
};

TEST_F(WindowScreens, NothingCoversAnotherOrLeavesThePicture) {
  for (const Profile p : kProfiles)
    for (const char* mode : kModes) {
      build(p, mode);
      std::vector<mv::test::NamedBox> all;
      for (const auto* t : {&win->titleGamePaused, &win->titleGameOver, &win->titleStageComplete})
        if ((*t)->visible) all.push_back({"title", screenBox(**t)});
      const char* names[] = {"back",      "levels", "replay",    "next", "music",
                             "music off", "sound",  "sound off", "home", "settings"};
      const auto bs = buttons();
      for (size_t i = 0; i < bs.size(); ++i)
        if (bs[i]->visible) all.push_back({names[i], screenBox(*bs[i])});
      if (win->gameOverScoreText->visible)
        all.push_back({"score and best", numberBox(*win->gameOverScoreText)});
      if (win->textLayer->visible)
        for (const auto* t : {&win->maxComboText, &win->maxChainText, &win->totalScoreText, &win->aceTimeText,
                              &win->yourTimeText, &win->bonusText, &win->scoreText, &win->bestScoreText})
          all.push_back({"number " + (*t)->text(), numberBox(**t)});
      EXPECT_EQ(mv::test::layoutFaults(all), "") << mode << " at " << p.w << "x" << p.h;
      // build() replaces win but does not take the old window off the stage, so it has to be
      // removed before the next round.
      TearDown();
    }
}

// Searches the buttons as a graph: from each one reached, all four arrows are tried, and wherever
// they lead is queued in turn. What is left unseen at the end cannot be reached by arrows from the
// starting button.
TEST_F(WindowScreens, TheArrowsReachEveryButtonShownInEachMode) {
  for (const char* mode : kModes) {
    build({1136, 640}, mode);
    const auto bs = buttons();
    mv::KeyNav nav;
    std::set<pf::Button*> seen;
    nav.move(bs, 0, 1);  // the first arrow shows the highlight
    std::vector<pf::Button*> todo = {nav.current()};
    while (!todo.empty()) {
      pf::Button* b = todo.back();
      todo.pop_back();
      // Skips a move that ended on no button, and buttons already explored. Without the second
      // check the search would circle for ever between neighbours.
      if (!b || !seen.insert(b).second) continue;
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        // The previous direction may have moved the selection, so b is selected again before each
        // arrow.
        nav.select(b);
        nav.move(bs, dx, dy);
        todo.push_back(nav.current());
      }
    }
    std::string missing;
    for (pf::Button* b : bs)
      if (mv::KeyNav::pressable(b) && !seen.count(b)) missing += " " + (b->name.empty() ? "?" : b->name);
    EXPECT_EQ(missing, "") << mode;
    // nav may still refer to a button of this window, so it is cleared while the buttons exist.
    nav.clear();
    TearDown();
  }
}

}  // namespace
