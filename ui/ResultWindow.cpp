#include "ui/ResultWindow.h"

#include <array>

#include "balls/InGameBase.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "ui/UiKit.h"
#include "utils/Tools.h"

namespace mv {

namespace {

constexpr const char* kFont = "assets/fonts/Ovrelda.ttf";
constexpr int kTextSize = 24;
constexpr unsigned kTextColor = 0xFFF6E0;
constexpr double kRowGap = 40;

// Places inside the background (560 x 440 in the x2 set), from its top-left
// corner; the label picture's own offsets are from its top-left corner.
constexpr double kTitleTop = 12;
constexpr double kInfoX = 20;
constexpr double kInfoY = 104;
constexpr double kTextBox = 200;
constexpr double kLeftColumnRight = 238;   // end of the left labels' rule
constexpr double kRightColumnRight = 508;  // end of the right labels' rule
constexpr double kFirstRowTop = 5;
constexpr double kBestRight = 470;
constexpr double kBestTop = 170;  // the BEST SCORE row is centred at 185 of the label picture
// Paused and game over: two rows of three; stage complete: one row of four
// under the results, a little smaller so it fits above the frame.
constexpr double kUpperRow = 212;
constexpr double kLowerRow = 337;
constexpr double kCompleteRow = 367;
constexpr double kCompleteScale = 0.8;
constexpr double kCompleteStep = 110;
// Game over: the level's score and best on one line under the title, the
// buttons a little lower than in the paused window to make room.
constexpr double kOverScoreTop = 124;
constexpr double kOverUpperRow = 226;
constexpr double kOverLowerRow = 346;
constexpr int kOverTextSize = 22;
// The labels of the label picture: font size, where each column's labels
// start and its numbers end (label picture units), and the gap kept between.
constexpr int kLabelSize = 15;
constexpr double kLeftLabelX = 16, kRightLabelX = 276, kBestLabelX = 160;
constexpr double kLabelGap = 7;
constexpr int kMinTextSize = 11;

std::shared_ptr<pf::Button> makeButton(const std::string& stem) {
  auto b =
      Tools::createButton({stem + "_0001.png", stem + "_0002.png", stem + "_0003.png", stem + "_0004.png"});
  b->visible = false;
  return b;
}

std::shared_ptr<pf::Bitmap> makeImage(const std::string& name) {
  auto bm = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData(name), true);
  bm->visible = false;
  return bm;
}

// A switch the store lacks reads as off, as it does for the game's start-up.
bool storeFlag(const char* key) {
  if (!Progress::store) return false;
  return Progress::store->getBool(key).value_or(false);
}

// Hidden buttons stay enabled: the play screen swaps a switch pair by
// visibility alone, and a hidden node takes no presses anyway.
void setButton(pf::Button& b, bool shown) {
  b.visible = shown;
  b.enabled = true;
  b.mouseEnabled = true;
  b.alpha = 1;
  b.setScale(1);
}

}  // namespace

ResultWindow::ResultWindow() {
  const double gw = DeviceProfile::gameWidth > 0 ? DeviceProfile::gameWidth : 960;
  const double gh = DeviceProfile::gameHeight > 0 ? DeviceProfile::gameHeight : 640;
  alphaBG = pf::Shape::rect(-gw / 2, -gh / 2, gw, gh, 0x000000, 1);
  alphaBG->alpha = 0.6;
  addChild(alphaBG);

  bgClip = std::make_shared<pf::Node>();
  auto bg = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData("windowBG.png"), true);
  const pf::Rect bgBox = bg->contentBounds();
  bgWid = bgBox.w;
  bgHei = bgBox.h;
  // The places below are in the double-size set's units; a small-set
  // background (half size) halves them all.
  u = DeviceProfile::imageScale();
  bg->x = -bgWid / 2;
  bg->y = -bgHei / 2;
  bgClip->addChild(bg);
  addChild(bgClip);

  backBtn = makeButton("win_btn_back");
  levelsBtn = makeButton("win_btn_list");
  replayBtn = makeButton("win_btn_replay");
  nextBtn = makeButton("win_btn_next");
  homeBtn = makeButton("win_btn_home");
  musicBtn = makeButton("win_btn_music");
  musicMuteBtn = makeButton("win_btn_mute_music");
  sndBtn = makeButton("win_btn_snd");
  sndMuteBtn = makeButton("win_btn_mute_snd");
  for (auto* b : {&backBtn, &levelsBtn, &replayBtn, &nextBtn, &homeBtn, &musicBtn, &musicMuteBtn, &sndBtn,
                  &sndMuteBtn}) {
    addChild(*b);
  }

  // Drawn in the window's units; on the small set half size, like the rest.
  // In the inner panel's top-right corner, under the title's plate and
  // right of the buttons' columns.
  settingsBtn = UiKit::roundButton("\xE2\x9A\x99", 24, 30);  // U+2699 gear
  settingsBtn->name = "settings";
  settingsBtn->setScale(u);
  settingsBtn->x = bgWid / 2 - 58 * u;
  settingsBtn->y = -bgHei / 2 + 128 * u;
  settingsBtn->visible = false;
  addChild(settingsBtn);

  titleGameOver = makeImage("tile_LF.png");
  titleStageComplete = makeImage("tile_SC.png");
  titleGamePaused = makeImage("tile_GP.png");
  const double titleX = (bgWid - titleGamePaused->contentBounds().w) / 2;
  for (auto* t : {&titleGameOver, &titleStageComplete, &titleGamePaused}) {
    (*t)->x = titleX - bgWid / 2;
    (*t)->y = kTitleTop * u - bgHei / 2;
    addChild(*t);
  }

  infoText = makeImage("win_info.png");
  infoText->x = kInfoX * u - bgWid / 2;
  infoText->y = kInfoY * u - bgHei / 2;
  addChild(infoText);

  // The texts are placed in background coordinates, beside the labels of
  // the label picture.
  textLayer = std::make_shared<pf::Node>();
  textLayer->visible = false;
  textLayer->x = -bgWid / 2;
  textLayer->y = -bgHei / 2;
  addChild(textLayer);

  auto font = Assets::getFont(kFont);
  // How far a label of the picture reaches: measured in the same font.
  auto labelEnd = [&](const char* label, double labelX) {
    pf::TextField m(font, kLabelSize, 0);
    m.setText(label);
    return labelX + m.textWidth() + kLabelGap;
  };
  auto makeText = [&](double rightEdge, double top, double leftLimit) {
    auto t = std::make_shared<pf::TextField>(font, static_cast<int>(kTextSize * u), kTextColor);
    t->setAlign(pf::TextField::Align::Right);
    t->setWidth(kTextBox * u);
    t->x = (kInfoX + rightEdge - kTextBox) * u;
    t->y = (kInfoY + top) * u;
    t->setText("0");
    textLayer->addChild(t);
    fitWidths.push_back({t.get(), (rightEdge - leftLimit) * u, (kInfoY + top) * u});
    return t;
  };
  const char* left[4] = {"MAX COMBO", "MAX CHAIN", "COINS", "TOTAL SCORE"};
  const char* right[4] = {"TARGET TIME", "YOUR TIME", "BONUS", "SCORE"};
  std::shared_ptr<pf::TextField>* leftFields[4] = {&maxComboText, &maxChainText, &coinsText, &totalScoreText};
  std::shared_ptr<pf::TextField>* rightFields[4] = {&aceTimeText, &yourTimeText, &bonusText, &scoreText};
  for (int r = 0; r < 4; ++r) {
    *leftFields[r] = makeText(kLeftColumnRight, kFirstRowTop + r * kRowGap, labelEnd(left[r], kLeftLabelX));
    *rightFields[r] =
        makeText(kRightColumnRight, kFirstRowTop + r * kRowGap, labelEnd(right[r], kRightLabelX));
  }
  bestScoreText = makeText(kBestRight, kBestTop, labelEnd("BEST SCORE", kBestLabelX) + 8);
  // No level hands out coins: the label picture leaves their row empty.
  coinsText->visible = false;

  // Game over: "SCORE n   BEST m", centred under the title.
  gameOverScoreText = std::make_shared<pf::TextField>(font, static_cast<int>(kOverTextSize * u), kTextColor);
  gameOverScoreText->setAlign(pf::TextField::Align::Center);
  gameOverScoreText->setWidth(bgWid - 80 * u);
  gameOverScoreText->x = -bgWid / 2 + 40 * u;
  gameOverScoreText->y = kOverScoreTop * u - bgHei / 2;
  gameOverScoreText->visible = false;
  gameOverScoreText->mouseEnabled = false;
  addChild(gameOverScoreText);

  difficultyText = std::make_shared<pf::TextField>(font, static_cast<int>(20 * u), kTextColor);
  // At the left end of the best-score row, which is empty there: the best
  // shown is the best of this difficulty.
  difficultyText->setAlign(pf::TextField::Align::Left);
  difficultyText->setWidth((kBestLabelX - kLeftLabelX - 20) * u);
  difficultyText->x = (kInfoX + kLeftLabelX) * u - bgWid / 2;
  difficultyText->y = (kInfoY + kBestTop + 4) * u - bgHei / 2;
  difficultyText->visible = false;
  difficultyText->mouseEnabled = false;
  addChild(difficultyText);

  // The window only shows things; the texts and pictures take no presses,
  // but the backdrop does so nothing under the window reacts.
  textLayer->mouseEnabled = false;
  textLayer->mouseChildren = false;
  infoText->mouseEnabled = false;
  bgClip->mouseChildren = false;
}

ResultWindow::~ResultWindow() = default;

void ResultWindow::setDifficulty(const std::string& label) { difficultyText->setText(label); }

void ResultWindow::setVisibleOfSWButton(pf::Button* a, pf::Button* b, bool isOn, bool vb) {
  if (!a || !b) return;
  setButton(*a, vb && isOn);
  setButton(*b, vb && !isOn);
}

void ResultWindow::show(const std::string& str) {
  const bool paused = str == "paused";
  const bool over = str == "gameOver";
  const bool complete = str == "stageComplete";
  if (!paused && !over && !complete) return;

  titleGamePaused->visible = paused;
  settingsBtn->visible = paused;
  titleGameOver->visible = over;
  titleStageComplete->visible = complete;
  gameOverScoreText->visible = over;
  difficultyText->visible = (over || complete) && !difficultyText->text().empty();

  // Positions inside the background, from its top-left corner (double-size units).
  auto place = [this](pf::Button& b, double px, double py) {
    b.x = px * u - bgWid / 2;
    b.y = py * u - bgHei / 2;
  };
  const double w2 = bgWid / u;  // the background's width in those units

  setButton(*levelsBtn, true);
  setButton(*replayBtn, true);
  setButton(*homeBtn, true);
  setButton(*nextBtn, complete);
  if (complete) {
    setButton(*backBtn, false);
    backBtn->enabled = false;
    const double mid = w2 / 2;
    int k = 0;
    for (pf::Button* b : {homeBtn.get(), levelsBtn.get(), replayBtn.get(), nextBtn.get()}) {
      b->setScale(kCompleteScale);
      place(*b, mid + (k++ - 1.5) * kCompleteStep, kCompleteRow);
    }
  } else {
    setButton(*backBtn, true);
    if (over) {
      // Nothing to go back to: greyed and deaf.
      backBtn->alpha = 0.4;
      backBtn->enabled = false;
      backBtn->mouseEnabled = false;
    }
    const double upper = over ? kOverUpperRow : kUpperRow, lower = over ? kOverLowerRow : kLowerRow;
    const double left = w2 / 2 - 140, mid = w2 / 2, right = w2 / 2 + 140;
    place(*backBtn, left, upper);
    place(*levelsBtn, mid, upper);
    place(*replayBtn, right, upper);
    place(*musicBtn, left, lower);
    place(*musicMuteBtn, left, lower);
    place(*sndBtn, mid, lower);
    place(*sndMuteBtn, mid, lower);
    place(*homeBtn, right, lower);
  }
  setVisibleOfSWButton(musicBtn.get(), musicMuteBtn.get(), storeFlag("bgmIsOn"), !complete);
  setVisibleOfSWButton(sndBtn.get(), sndMuteBtn.get(), storeFlag("sfxIsOn"), !complete);
  infoText->visible = complete;
  textLayer->visible = complete;
}

void ResultWindow::fitText(pf::TextField& t, const std::string& s) {
  // Full size when the number fits beside its label; otherwise as much
  // smaller as it needs, kept on its row's baseline.
  const int full = static_cast<int>(kTextSize * u);
  t.setSize(full);
  t.setText(s);
  for (const Fit& f : fitWidths) {
    if (f.field != &t) continue;
    const double w = t.textWidth();
    int size = full;
    if (w > f.width && w > 0)
      size = std::max(static_cast<int>(kMinTextSize * u), static_cast<int>(full * f.width / w));
    t.setSize(size);
    const double fullH = static_cast<double>(full) * 1.17;  // about one line of the font
    t.y = f.top + (fullH - t.textHeight()) * 0.75;
  }
}

void ResultWindow::showScore(const Results& obj) {
  fitText(*maxComboText, std::to_string(obj.maxCombo));
  fitText(*maxChainText, std::to_string(obj.maxChain));
  fitText(*coinsText, std::to_string(obj.coins));
  fitText(*totalScoreText, std::to_string(obj.totalScore));
  fitText(*aceTimeText, obj.aceTime);
  fitText(*yourTimeText, obj.yourTime);
  fitText(*bonusText, std::to_string(obj.bonus));
  fitText(*scoreText, std::to_string(obj.score));
  fitText(*bestScoreText, std::to_string(obj.bestScore));
}

void ResultWindow::showGameOverScore(int score, int best) {
  gameOverScoreText->setText("SCORE " + std::to_string(score) + "     BEST " +
                             (best >= 0 ? std::to_string(best) : std::string("-")));
}

}  // namespace mv
