/*
 * Drives one result window through its modes and checks what the player would see and be able to
 * press. The tests write the sound switches to the store, call show() with a mode name, then read
 * the visible, alpha and position fields of the window's parts or send pointer events through the
 * stage. The switches have to be written before show(), since that is when the window picks them
 * up. Several tests call show() repeatedly on the same window, so they also catch state left
 * behind by the previous mode. The score texts are filled by separate calls, showScore() and
 * showGameOverScore().
 */
#include <map>
#include <vector>

#include "core/Assets.h"
#include "core/Progress.h"
#include "tests/ScreenFixture.h"
#include "ui/ResultWindow.h"

namespace {

using mv::test::ScreenTest;

// Gives each test a new window already on the stage, which click() needs because it sends its
// presses through the stage. buttons() is the one list of named buttons, and shown() and the loops
// in the tests are built on it.
class ResultWindowTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    win = std::make_shared<mv::ResultWindow>();
    // The window lays out its parts around its own origin, so half the game size puts it in the
    // middle. The backdrop and background checks below count on that centred origin.
    win->x = mv::DeviceProfile::gameWidth / 2;
    win->y = mv::DeviceProfile::gameHeight / 2;
    pf::stage().addChild(win);
  }
  // Writes to the store alone. The window keeps its old look until the next show() with a mode it
  // knows.
  void setSwitches(bool music, bool sfx) {
    mv::Progress::store->set("bgmIsOn", music);
    mv::Progress::store->set("sfxIsOn", sfx);
  }
  // Presses and releases over a button's centre; true if it sent a click.
  bool click(pf::Button& b) {
    int clicks = 0;
    // The listener holds a reference to the local count, so it has to be taken off again before
    // returning. Exactly one click is required: a button that sent two for one press would also
    // give false.
    const pf::ListenerId id = b.on(pf::ev::Click, [&](pf::Event&) { ++clicks; });
    const pf::Point p = b.localToGlobal({0, 0});
    pf::stage().pointerMove(p.x, p.y);
    pf::stage().pointerPress(p.x, p.y);
    pf::stage().pointerRelease(p.x, p.y);
    b.off(pf::ev::Click, id);
    return clicks == 1;
  }
  // The pointers are borrowed from win, so they must not be kept longer than the window. The order
  // is fixed, which lets UnknownModeChangesNothing match buttons to saved values by index.
  std::vector<std::pair<const char*, pf::Button*>> buttons() const {
    return {{"back", win->backBtn.get()},           {"levels", win->levelsBtn.get()},
            {"replay", win->replayBtn.get()},       {"next", win->nextBtn.get()},
            {"home", win->homeBtn.get()},           {"music", win->musicBtn.get()},
            {"musicMute", win->musicMuteBtn.get()}, {"snd", win->sndBtn.get()},
            {"sndMute", win->sndMuteBtn.get()}};
  }
  // A snapshot of the visible flags by name, so that two moments can be compared with a single ==.
  // The tests look names up with at(), which throws for a missing one, so a renamed key here must
  // be renamed in their tables too.
  std::map<std::string, bool> shown() const {
    std::map<std::string, bool> out;
    for (auto [name, b] : buttons()) out[name] = b->visible;
    out["titlePaused"] = win->titleGamePaused->visible;
    out["titleOver"] = win->titleGameOver->visible;
    out["titleComplete"] = win->titleStageComplete->visible;
    out["info"] = win->infoText->visible;
    out["texts"] = win->textLayer->visible;
    return out;
  }
  std::shared_ptr<mv::ResultWindow> win;
};

TEST_F(ResultWindowTest, BuiltHiddenButForBackdropAndBackground) {
  for (auto [name, b] : buttons()) EXPECT_FALSE(b->visible) << name;
  EXPECT_FALSE(win->infoText->visible);
  EXPECT_FALSE(win->textLayer->visible);
  EXPECT_TRUE(win->alphaBG->visible);
  EXPECT_DOUBLE_EQ(win->alphaBG->alpha, 0.6);
  // The backdrop covers the whole game area from the centred origin.
  const pf::Rect r = win->alphaBG->boundsInParent();
  // Bounds are relative to the window's centre: for a game area of 1136 by 640 the left edge is
  // -1136 / 2 = -568 and the top is -640 / 2 = -320.
  EXPECT_DOUBLE_EQ(r.x, -568);
  EXPECT_DOUBLE_EQ(r.y, -320);
  EXPECT_DOUBLE_EQ(r.w, 1136);
  EXPECT_DOUBLE_EQ(r.h, 640);
  EXPECT_GT(win->bgWid, 0) << "windowBG.png is missing";
}

// In game over the back button stays visible but is faded to 0.4 and takes no click. The second
// half reuses the window, because show("paused") has to undo both effects and not rely on a new
// window's defaults.
TEST_F(ResultWindowTest, GameOverGreysTheBackButtonAndPausedRestoresIt) {
  setSwitches(true, true);
  win->show("gameOver");
  EXPECT_TRUE(win->backBtn->visible);
  EXPECT_DOUBLE_EQ(win->backBtn->alpha, 0.4);
  EXPECT_FALSE(click(*win->backBtn));
  EXPECT_TRUE(click(*win->replayBtn)) << "the other buttons still work";

  win->show("paused");
  EXPECT_DOUBLE_EQ(win->backBtn->alpha, 1);
  EXPECT_TRUE(click(*win->backBtn));
}

TEST_F(ResultWindowTest, SwitchesFollowTheStoreEachTimeTheWindowOpens) {
  struct Case {
    bool music, sfx;
  };
  for (const char* mode : {"paused", "gameOver"}) {
    // All four combinations run in turn on one window, so each show() must set both buttons of a
    // pair. Setting just the one to be shown would leave its partner visible from the case before.
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
      setSwitches(c.music, c.sfx);
      win->show(mode);
      const std::string what =
          std::string(mode) + " music " + (c.music ? "on" : "off") + ", sfx " + (c.sfx ? "on" : "off");
      EXPECT_EQ(win->musicBtn->visible, c.music) << what;
      EXPECT_EQ(win->musicMuteBtn->visible, !c.music) << what;
      EXPECT_EQ(win->sndBtn->visible, c.sfx) << what;
      EXPECT_EQ(win->sndMuteBtn->visible, !c.sfx) << what;
    }
  }
  // A store with only the effects switch shows the music as off.
  mv::Progress::store->remove("bgmIsOn");
  win->show("paused");
  EXPECT_TRUE(win->musicMuteBtn->visible);
  EXPECT_FALSE(win->musicBtn->visible);
}

// With both switches on, show("paused") hides the two mute buttons. Setting visible must be enough
// to make them work, so hiding a button in show() must not leave it disabled as well.
TEST_F(ResultWindowTest, SwitchShownByVisibilityAloneTakesClicks) {
  // The play screen swaps a pair after a click by setting visible only.
  setSwitches(true, true);
  win->show("paused");
  ASSERT_TRUE(click(*win->musicBtn));
  win->musicBtn->visible = false;
  win->musicMuteBtn->visible = true;
  EXPECT_TRUE(click(*win->musicMuteBtn));
  win->sndBtn->visible = false;
  win->sndMuteBtn->visible = true;
  EXPECT_TRUE(click(*win->sndMuteBtn));
}

TEST_F(ResultWindowTest, EachModeShowsItsOwnTitleAndButtons) {
  // Music on and effects off make the two pairs differ: paused and gameOver must show "music" and
  // "sndMute", while stageComplete must hide all four whatever the store says.
  setSwitches(true, false);
  const std::map<std::string, bool> common = {{"levels", true}, {"replay", true}, {"home", true}};
  struct Case {
    const char* mode;
    std::map<std::string, bool> expect;
  };
  // The cases run in this order on one window. The last one returns to stageComplete after
  // gameOver, to prove that the next button and info text come back and the switches go away
  // again.
  const std::vector<Case> cases = {
      {"stageComplete",
       {{"back", false},
        {"next", true},
        {"music", false},
        {"musicMute", false},
        {"snd", false},
        {"sndMute", false},
        {"titlePaused", false},
        {"titleOver", false},
        {"titleComplete", true},
        {"info", true},
        {"texts", true}}},
      {"paused",
       {{"back", true},
        {"next", false},
        {"music", true},
        {"musicMute", false},
        {"snd", false},
        {"sndMute", true},
        {"titlePaused", true},
        {"titleOver", false},
        {"titleComplete", false},
        {"info", false},
        {"texts", false}}},
      {"gameOver",
       {{"back", true},
        {"next", false},
        {"music", true},
        {"musicMute", false},
        {"snd", false},
        {"sndMute", true},
        {"titlePaused", false},
        {"titleOver", true},
        {"titleComplete", false},
        {"info", false},
        {"texts", false}}},
      {"stageComplete", {{"next", true}, {"music", false}, {"sndMute", false}, {"info", true}}},
  };
  for (const Case& c : cases) {
    win->show(c.mode);
    const auto now = shown();
    for (const auto& [name, v] : common) EXPECT_EQ(now.at(name), v) << c.mode << " " << name;
    for (const auto& [name, v] : c.expect) EXPECT_EQ(now.at(name), v) << c.mode << " " << name;
  }
  win->show("stageComplete");
  EXPECT_FALSE(click(*win->backBtn)) << "a hidden back button takes no clicks";
  EXPECT_TRUE(click(*win->nextBtn));
}

TEST_F(ResultWindowTest, ButtonsStayInsideTheBackgroundAndApart) {
  for (const char* mode : {"paused", "gameOver", "stageComplete"}) {
    win->show(mode);
    std::vector<pf::Rect> boxes;
    for (auto [name, b] : buttons()) {
      // Hidden buttons are left out, so two that are not shown together, such as a switch and its
      // mute partner, may share a place.
      if (!b->visible) continue;
      const pf::Rect r = b->boundsInParent();
      // The background is centred on the window's origin, so it reaches from -bgWid / 2 to bgWid /
      // 2 across and likewise down.
      EXPECT_GE(r.x, -win->bgWid / 2) << mode << " " << name;
      EXPECT_LE(r.x + r.w, win->bgWid / 2) << mode << " " << name;
      EXPECT_GE(r.y, -win->bgHei / 2) << mode << " " << name;
      EXPECT_LE(r.y + r.h, win->bgHei / 2) << mode << " " << name;
      for (const pf::Rect& o : boxes) {
        // Strict comparisons let boxes touch: one from 0 to 50 and the next from 50 to 100 do not
        // overlap. Each box is compared with those before it, which covers each pair once.
        const bool overlap = r.x < o.x + o.w && o.x < r.x + r.w && r.y < o.y + o.h && o.y < r.y + r.h;
        EXPECT_FALSE(overlap) << mode << " " << name;
      }
      boxes.push_back(r);
    }
  }
}

TEST_F(ResultWindowTest, UnknownModeChangesNothing) {
  setSwitches(false, true);
  win->show("gameOver");
  const auto before = shown();
  // Position, alpha and enabled are not part of shown(), so they are saved separately. Game over
  // is a good start for this, as its back button has an alpha other than 1.
  std::vector<std::tuple<double, double, double, bool>> looks;
  for (auto [name, b] : buttons()) looks.emplace_back(b->x, b->y, b->alpha, b->enabled);
  // The switches are reversed after the snapshot. If show() read the store before it rejected the
  // mode, the music and effects pairs would flip and differ from it.
  setSwitches(true, false);
  // "Paused" differs from a real mode by its capital letter alone, so mode names are matched with
  // regard to case.
  for (const char* other : {"allClear", "", "Paused"}) {
    win->show(other);
    EXPECT_EQ(shown(), before) << other;
    size_t i = 0;
    for (auto [name, b] : buttons())
      EXPECT_EQ(std::make_tuple(b->x, b->y, b->alpha, b->enabled), looks[i++]) << other << " " << name;
  }
}

TEST_F(ResultWindowTest, ScoreTextsShowPlainNumbersAndTheTimes) {
  // The values 7, 30 and 1234567 and the two times differ from one another, so a mix-up between
  // those fields would show. A zero must be written as "0" and not left blank.
  win->showScore({0, 7, 0, 0, "01:10", "02:05", 30, 1234567, 0});
  EXPECT_EQ(win->totalScoreText->text(), "0");
  EXPECT_EQ(win->maxComboText->text(), "0");
  EXPECT_EQ(win->maxChainText->text(), "7");
  EXPECT_EQ(win->coinsText->text(), "0");
  EXPECT_EQ(win->aceTimeText->text(), "01:10");
  EXPECT_EQ(win->yourTimeText->text(), "02:05");
  EXPECT_EQ(win->bonusText->text(), "30");
  EXPECT_EQ(win->scoreText->text(), "1234567") << "no thousands separators";
  EXPECT_EQ(win->bestScoreText->text(), "0");
}

TEST_F(ResultWindowTest, ResultColumnsAreRightAlignedFortyUnitsApart) {
  const std::vector<std::vector<pf::TextField*>> columns = {
      {win->maxComboText.get(), win->maxChainText.get(), win->coinsText.get(), win->totalScoreText.get()},
      {win->aceTimeText.get(), win->yourTimeText.get(), win->bonusText.get(), win->scoreText.get()}};
  // The numbers have different lengths, from one digit to five within the columns, so their right
  // edges agree only if the texts are right-aligned.
  win->showScore({1, 22, 0, 333, "01:10", "00:45", 4444, 55555, 666666});
  for (const auto& col : columns) {
    for (size_t i = 1; i < col.size(); ++i) {
      EXPECT_DOUBLE_EQ(col[i]->y - col[i - 1]->y, 40);
      const pf::Rect a = col[i]->boundsInParent(), b = col[i - 1]->boundsInParent();
      EXPECT_NEAR(a.x + a.w, b.x + b.w, 1.0) << "right edges line up";
    }
  }
  EXPECT_GT(win->bestScoreText->y, win->scoreText->y);
  EXPECT_GT(columns[1][0]->x, columns[0][0]->x);
}

TEST_F(ResultWindowTest, NumbersUpToNineDigitsStayClearOfTheirLabels) {
  // The labels of the label picture, in its own units: where each starts and
  // the font size it is drawn in.
  auto labelEnd = [&](const char* text, double x0) {
    pf::TextField m(mv::Assets::getFont("assets/fonts/Ovrelda.ttf"), 15, 0);
    m.setText(text);
    return win->infoText->x + x0 + m.textWidth();
  };
  struct Case {
    pf::TextField* field;
    const char* label;
    double labelX;
  };
  const Case cases[] = {{win->totalScoreText.get(), "TOTAL SCORE", 16},
                        {win->maxComboText.get(), "MAX COMBO", 16},
                        {win->scoreText.get(), "SCORE", 276},
                        {win->bonusText.get(), "BONUS", 276},
                        {win->bestScoreText.get(), "BEST SCORE", 160}};
  for (int n : {7, 987654, 9876543, 987654321}) {
    win->showScore({n, n, n, n, "01:10", "02:05", n, n, n});
    for (const Case& c : cases) {
      const pf::Rect r = c.field->boundsInParent();
      // The field's box can be wider than its digits. As the text is right-aligned, its left end
      // is the box's right edge less the text width. Adding the text layer's x brings it into the
      // same coordinates as labelEnd().
      const double textLeft = win->textLayer->x + r.x + r.w - c.field->textWidth();
      // At least 4 units must stay free between the label and the first digit, even with nine
      // digits.
      EXPECT_GE(textLeft, labelEnd(c.label, c.labelX) + 4) << c.label << " showing " << n;
    }
  }
  // Short numbers keep the full size.
  win->showScore({3, 12, 0, 4350, "01:10", "02:05", 30, 900, 4350});
  EXPECT_NEAR(win->totalScoreText->textHeight(), win->maxComboText->textHeight(), 0.5);
}

TEST_F(ResultWindowTest, GameOverShowsTheLevelsScoreAndBest) {
  // The line is set before the window is shown and has to survive show(). The later call changes
  // it while the window is open.
  win->showGameOverScore(4350, 12000);
  win->show("gameOver");
  EXPECT_TRUE(win->gameOverScoreText->visible);
  EXPECT_EQ(win->gameOverScoreText->text(), "SCORE 4350     BEST 12000");
  // A best score of -1 stands for none and is written as "-", while a score of 0 is a real result
  // and stays "0".
  win->showGameOverScore(0, -1);
  EXPECT_EQ(win->gameOverScoreText->text(), "SCORE 0     BEST -");
  win->show("paused");
  EXPECT_FALSE(win->gameOverScoreText->visible);
  // Between the title and the buttons.
  win->show("gameOver");
  // y grows downwards, so the lower edge of the text must have a smaller y than the top of the
  // levels button.
  EXPECT_LT(win->gameOverScoreText->y + win->gameOverScoreText->height(), win->levelsBtn->boundsInParent().y);
}

}  // namespace
