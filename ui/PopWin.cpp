#include "ui/PopWin.h"

#include <array>

#include "app/Assets.h"
#include "app/Orv.h"
#include "balls/InGameBase.h"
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

std::shared_ptr<pf::Button> makeButton(const std::string& stem) {
  auto b = Tools::createButton({stem + "_0001.png", stem + "_0002.png", stem + "_0003.png", stem + "_0004.png"});
  b->visible = false;
  return b;
}

std::shared_ptr<pf::Bitmap> makeImage(const std::string& name) {
  auto bm = std::make_shared<pf::Bitmap>(Orv::getBitmapData(name), true);
  bm->visible = false;
  return bm;
}

// A switch the store lacks reads as off, as it does for the game's start-up.
bool storeFlag(const char* key) {
  if (!InGameBase::so) return false;
  return InGameBase::so->getBool(key).value_or(false);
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

PopWin::PopWin() {
  const double gw = Orv::gameWidth > 0 ? Orv::gameWidth : 960;
  const double gh = Orv::gameHeight > 0 ? Orv::gameHeight : 640;
  alphaBG = pf::Shape::rect(-gw / 2, -gh / 2, gw, gh, 0x000000, 1);
  alphaBG->alpha = 0.6;
  addChild(alphaBG);

  bgClip = std::make_shared<pf::Node>();
  auto bg = std::make_shared<pf::Bitmap>(Orv::getBitmapData("windowBG.png"), true);
  const pf::Rect bgBox = bg->contentBounds();
  bgWid = bgBox.w;
  bgHei = bgBox.h;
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

  titleGameOver = makeImage("tile_LF.png");
  titleStageComplete = makeImage("tile_SC.png");
  titleGamePaused = makeImage("tile_GP.png");
  const double titleX = (bgWid - titleGamePaused->contentBounds().w) / 2;
  for (auto* t : {&titleGameOver, &titleStageComplete, &titleGamePaused}) {
    (*t)->x = titleX - bgWid / 2;
    (*t)->y = kTitleTop - bgHei / 2;
    addChild(*t);
  }

  infoText = makeImage("win_info.png");
  infoText->x = kInfoX - bgWid / 2;
  infoText->y = kInfoY - bgHei / 2;
  addChild(infoText);

  // The texts are placed in background coordinates, beside the labels of
  // the label picture.
  txtCMC = std::make_shared<pf::Node>();
  txtCMC->visible = false;
  txtCMC->x = -bgWid / 2;
  txtCMC->y = -bgHei / 2;
  addChild(txtCMC);

  auto font = Assets::getFont(kFont);
  auto makeText = [&](double rightEdge, double top) {
    auto t = std::make_shared<pf::TextField>(font, kTextSize, kTextColor);
    t->setAlign(pf::TextField::Align::Right);
    t->setWidth(kTextBox);
    t->x = kInfoX + rightEdge - kTextBox;
    t->y = kInfoY + top;
    t->setText("0");
    txtCMC->addChild(t);
    return t;
  };
  maxComboText = makeText(kLeftColumnRight, kFirstRowTop);
  maxChainText = makeText(kLeftColumnRight, kFirstRowTop + kRowGap);
  coinsText = makeText(kLeftColumnRight, kFirstRowTop + 2 * kRowGap);
  totalScoreText = makeText(kLeftColumnRight, kFirstRowTop + 3 * kRowGap);
  aceTimeText = makeText(kRightColumnRight, kFirstRowTop);
  yourTimeText = makeText(kRightColumnRight, kFirstRowTop + kRowGap);
  bonusText = makeText(kRightColumnRight, kFirstRowTop + 2 * kRowGap);
  scoreText = makeText(kRightColumnRight, kFirstRowTop + 3 * kRowGap);
  bestScoreText = makeText(kBestRight, kBestTop);

  // The window only shows things; the texts and pictures take no presses,
  // but the backdrop does so nothing under the window reacts.
  txtCMC->mouseEnabled = false;
  txtCMC->mouseChildren = false;
  infoText->mouseEnabled = false;
  bgClip->mouseChildren = false;
}

PopWin::~PopWin() = default;

void PopWin::setVisibleOfSWButton(pf::Button* a, pf::Button* b, bool isOn, bool vb) {
  if (!a || !b) return;
  setButton(*a, vb && isOn);
  setButton(*b, vb && !isOn);
}

void PopWin::show(const std::string& str) {
  const bool paused = str == "paused";
  const bool over = str == "gameOver";
  const bool complete = str == "stageComplete";
  if (!paused && !over && !complete) return;

  titleGamePaused->visible = paused;
  titleGameOver->visible = over;
  titleStageComplete->visible = complete;

  // Positions inside the background, from its top-left corner.
  auto place = [this](pf::Button& b, double px, double py) {
    b.x = px - bgWid / 2;
    b.y = py - bgHei / 2;
  };

  setButton(*levelsBtn, true);
  setButton(*replayBtn, true);
  setButton(*homeBtn, true);
  setButton(*nextBtn, complete);
  if (complete) {
    setButton(*backBtn, false);
    backBtn->enabled = false;
    const double mid = bgWid / 2;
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
    const double left = bgWid / 2 - 140, mid = bgWid / 2, right = bgWid / 2 + 140;
    place(*backBtn, left, kUpperRow);
    place(*levelsBtn, mid, kUpperRow);
    place(*replayBtn, right, kUpperRow);
    place(*musicBtn, left, kLowerRow);
    place(*musicMuteBtn, left, kLowerRow);
    place(*sndBtn, mid, kLowerRow);
    place(*sndMuteBtn, mid, kLowerRow);
    place(*homeBtn, right, kLowerRow);
  }
  setVisibleOfSWButton(musicBtn.get(), musicMuteBtn.get(), storeFlag("bgmIsOn"), !complete);
  setVisibleOfSWButton(sndBtn.get(), sndMuteBtn.get(), storeFlag("sfxIsOn"), !complete);
  infoText->visible = complete;
  txtCMC->visible = complete;
}

void PopWin::showScore(const Results& obj) {
  maxComboText->setText(std::to_string(obj.maxCombo));
  maxChainText->setText(std::to_string(obj.maxChain));
  coinsText->setText(std::to_string(obj.coins));
  totalScoreText->setText(std::to_string(obj.totalScore));
  aceTimeText->setText(obj.aceTime);
  yourTimeText->setText(obj.yourTime);
  bonusText->setText(std::to_string(obj.bonus));
  scoreText->setText(std::to_string(obj.score));
  bestScoreText->setText(std::to_string(obj.bestScore));
}

}  // namespace mv
