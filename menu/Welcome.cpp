#include "menu/Welcome.h"

#include <SDL.h>

#include <algorithm>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Services.h"
#include "menu/DailyPanel.h"
#include "menu/DifficultyChoice.h"
#include "menu/HighScorePanel.h"
#include "menu/NamePanel.h"
#include "menu/SettingsPanel.h"
#include "menu/StageSelector.h"
#include "platform/App.h"
#include "platform/Aside.h"
#include "platform/Options.h"
#include "ui/UiKit.h"
#include "utils/Tools.h"

namespace mv {

namespace {
// Where the best-scores button stands when it is alone under play.
constexpr double kLoneScoresY = 110;
// How far the daily button stands under the lowest other small button: the
// same step as play to the lone scores, so the column keeps one rhythm.
constexpr double kDailyBelow = 110;

// The menu's buttons are laid out for a screen this many units high.
constexpr double kDesignHeight = 768;
constexpr double kSmallButtonScale = 0.78;

}  // namespace

Welcome::Welcome() {
  show();

  bg = std::make_shared<pf::Node>();
  auto pic = Tools::createScreenBackground("mainMenuBG.jpg");
  bg->addChild(pic);
  addChild(bg);

  menuLayer = std::make_shared<pf::Node>();
  addChild(menuLayer);
  moreGamesBtn = Tools::createButton(
      {"moreGamesBtn0001.png", "moreGamesBtn0002.png", "moreGamesBtn0003.png", "mmBTN_playHit.png"});
  moreGamesBtn->setScale(kSmallButtonScale);
  moreGamesBtn->x = -104;
  moreGamesBtn->y = 171;
  menuLayer->addChild(moreGamesBtn);
  highScoreBtn = Tools::createButton(
      {"highScoreBtn0001.png", "highScoreBtn0002.png", "highScoreBtn0003.png", "mmBTN_playHit.png"});
  highScoreBtn->setScale(kSmallButtonScale);
  highScoreBtn->x = 118;
  highScoreBtn->y = 52;
  menuLayer->addChild(highScoreBtn);
  // Today's challenge: one of the set, under the lowest of the others.
  dailyBtn =
      Tools::createButton({"dailyBtn0001.png", "dailyBtn0002.png", "dailyBtn0003.png", "mmBTN_playHit.png"});
  dailyBtn->name = "dailyBtn";
  dailyBtn->setScale(kSmallButtonScale);
  menuLayer->addChild(dailyBtn);
  startButton = Tools::createButton(
      {"mmBTN_play0001.png", "mmBTN_play0002.png", "mmBTN_play0003.png", "mmBTN_playHit.png"});
  startButton->x = 0;
  startButton->y = -74;
  menuLayer->addChild(startButton);

  for (auto* b : {startButton.get(), highScoreBtn.get(), moreGamesBtn.get(), dailyBtn.get()}) {
    b->on(pf::ev::Click, [this](pf::Event& e) { mouseHandler(e); });
    b->on(pf::ev::MouseDown, [this](pf::Event& e) { mouseHandler(e); });
  }

  // Without a link there is nothing to open: the button goes, and the best
  // scores stand alone, centred under play.
  moreGamesBtn->visible = hasMoreGamesLink();
  if (!moreGamesBtn->visible) {
    highScoreBtn->x = 0;
    highScoreBtn->y = kLoneScoresY;
  }
  dailyBtn->x = 0;
  dailyBtn->y = (moreGamesBtn->visible ? moreGamesBtn->y : highScoreBtn->y) + kDailyBelow;

  menuLayer->x = DeviceProfile::gameWidth / 2;
  menuLayer->y = DeviceProfile::gameHeight / 2;
  menuLayer->setScale(DeviceProfile::gameHeight / kDesignHeight);
  // Half-size pictures (480x320) are drawn at twice their scale, so the
  // buttons keep the design's size and places.
  for (auto* b : {startButton.get(), highScoreBtn.get(), moreGamesBtn.get(), dailyBtn.get()})
    b->setScale(b->scaleX / DeviceProfile::imageScale());

  // Settings: a round gear button in the top-right corner, clear of the
  // picture buttons' layout.
  // It lives in the button container (under the picture buttons), placed
  // back from the container's centre and scale.
  const double k = DeviceProfile::gameHeight / kDesignHeight, s = DeviceProfile::gameHeight / 640;
  settingsBtn = UiKit::roundButton("\xE2\x9A\x99", 34, 40);  // U+2699 gear
  settingsBtn->setScale(s / k);
  // Where the painted title reaches the corner (the 4:3 screens), the gear
  // goes down beside it.
  const pf::Rect title = titleBox();
  const double gearR = 34 * s, gearX = DeviceProfile::gameWidth - 48 * s;
  double gearY = 48 * s;
  if (gearX - gearR < title.x + title.w) gearY = std::max(gearY, title.y + title.h + gearR + 6 * s);
  settingsBtn->x = (gearX - DeviceProfile::gameWidth / 2) / k;
  settingsBtn->y = (gearY - DeviceProfile::gameHeight / 2) / k;
  settingsBtn->on(pf::ev::Click, [this](pf::Event& e) { mouseHandler(e); });
  menuLayer->addChildAt(settingsBtn, 0);
  for (auto* b :
       {startButton.get(), highScoreBtn.get(), moreGamesBtn.get(), settingsBtn.get(), dailyBtn.get()})
    UiKit::fingerSized(*b);

  ssClip = std::make_shared<StageSelector>();
  ssClip->hide();
  addChild(ssClip);

  highScorePanel = std::make_shared<HighScorePanel>();
  highScorePanel->visible = false;
  addChild(highScorePanel);

  dailyPanel = std::make_shared<DailyPanel>();
  addChild(dailyPanel);
  settingsPanel = std::make_shared<SettingsPanel>();
  addChild(settingsPanel);
  namePanel = std::make_shared<NamePanel>();
  addChild(namePanel);
  difficultyPanel = std::make_shared<DifficultyPanel>();
  addChild(difficultyPanel);
  keyId_ = pf::stage().on(pf::ev::KeyDown, [this](pf::Event& e) { onKeyDown(e); });
  wheelId_ = pf::stage().on(pf::ev::MouseWheel, [this](pf::Event& e) { onWheel(e); });
}

Welcome::~Welcome() {
  pf::stage().off(pf::ev::KeyDown, keyId_);
  pf::stage().off(pf::ev::MouseWheel, wheelId_);
}

void Welcome::onKeyDown(pf::Event& e) {
  if (!visible || e.keyCode == pf::KeyBack) return;
  const int code = e.keyCode;
  const bool enter = KeyNav::enter(code);
  if (namePanel->visible) {
    if (!namePanel->onKey(code)) return;
  } else if (difficultyPanel && difficultyPanel->visible) {
    if (code == SDLK_ESCAPE) nav.clear();
    difficultyPanel->onKey(code);
  } else if (settingsPanel && settingsPanel->visible) {
    if (!settingsPanel->onKey(code)) return;
  } else if (highScorePanel->visible) {
    if (!highScorePanel->onKey(code)) return;
  } else if (dailyPanel->visible) {
    if (!dailyPanel->onKey(code)) return;
  } else if (ssClip->visible) {
    if (!ssClip->onKey(code)) return;
  } else if (code == SDLK_ESCAPE) {
    // Back from the main menu leaves the game: the same question as the device's back key.
    nav.clear();
    e.stopImmediatePropagation();
    pf::stage().key(pf::KeyBack);
    return;
  } else {
    std::vector<pf::Button*> buttons = {startButton.get(), highScoreBtn.get(), dailyBtn.get()};
    if (moreGamesBtn && moreGamesBtn->visible) buttons.push_back(moreGamesBtn.get());
    if (settingsBtn && settingsBtn->visible) buttons.push_back(settingsBtn.get());
    int dx, dy;
    if (KeyNav::arrow(code, &dx, &dy))
      nav.move(buttons, dx, dy);
    else if (enter)
      nav.press(buttons, startButton.get());
    else
      return;
  }
  e.stopImmediatePropagation();
}

void Welcome::onWheel(pf::Event& e) {
  if (visible && ssClip->visible && !highScorePanel->visible) ssClip->onWheel(e.delta);
}

void Welcome::showMenu(bool withSelector) {
  show();
  if (!ssClip) return;
  if (withSelector) {
    ssClip->show();
    ssClip->activate();
  } else {
    ssClip->hide();
  }
}

bool Welcome::unlockLevel(int level) {
  if (!ssClip || level < 1 || static_cast<size_t>(level) > ssClip->thumbButtons.size()) return false;
  ThumbBTN& thumb = *ssClip->thumbButtons[static_cast<size_t>(level - 1)];
  if (!thumb.locked) return false;
  thumb.setLock(false);
  return true;
}

pf::Rect Welcome::titleBox() { return UiKit::backgroundBox({150, 45, 836, 100}); }

void Welcome::openSettings(pf::Node& over, std::function<void()> onClosed) {
  over.addChild(settingsPanel);
  settingsPanel->onClosed = std::move(onClosed);
  settingsPanel->open();
}

bool Welcome::settingsKey(int keyCode) {
  return settingsPanel->parent() != this && settingsPanel->onKey(keyCode);
}

bool Welcome::hasMoreGamesLink() { return Services::hasMoreGamesLink(); }

void Welcome::show() {
  visible = true;
  // Back from a level: the pictures let go at the hiding decode again aside.
  if (pf::asideHasThreads()) Assets::prefetchReleased(*this);
  Services::traceScreen("menu", true);
}

void Welcome::hide() {
  visible = false;
  nav.clear();
  // Nobody sees the menu, the selector or their panels during a level. The
  // page keeps them: without threads, decoding them again would be a long
  // task of its own on the way back.
  if (pf::asideHasThreads()) Assets::releasePictures(*this);
  Services::traceScreen("menu", false);
}

void Welcome::mouseHandler(pf::Event& e) {
  if (e.type != pf::ev::Click) return;
  Node* target = e.currentTarget ? e.currentTarget : e.target;
  if (target == startButton.get()) {
    auto openSelector = [this] {
      ssClip->show();
      ssClip->activate();
    };
    // The first play asks for the difficulty once. The bot of --autoplay
    // plays normal unasked, so its runs go on exactly as before.
    if (!PlayerSettings::difficultyChosen() && !pf::options().autoplay) {
      nav.clear();
      difficultyPanel->open(openSelector);
    } else {
      openSelector();
    }
  } else if (target == moreGamesBtn.get()) {
    if (hasMoreGamesLink()) pf::openURL(Services::moreGamesLink);
  } else if (target == dailyBtn.get()) {
    dailyPanel->open();
  } else if (target == highScoreBtn.get()) {
    highScorePanel->open();
  } else if (target == settingsBtn.get()) {
    // Back from over the play screen, where the pause window may have taken it.
    if (settingsPanel->parent() != this) addChild(settingsPanel);
    settingsPanel->onClosed = nullptr;
    settingsPanel->open();
  }
}

}  // namespace mv
