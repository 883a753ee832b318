#include "app/Game.h"

#include <map>
#include <optional>

#include "app/Orv.h"
#include "app/Progress.h"
#include "app/SoundManager.h"
#include "events/GameEvent.h"
#include "platform/Ads.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/Replay.h"
#include "ui/HighScorePanel.h"
#include "ui/SaveNotice.h"
#include "ui/StageSelector.h"
#include "ui/Welcome.h"

namespace mv {

const std::vector<std::string> Game::soundFiles = {
    "bgm.mp3",    "shoot.mp3",  "hit.mp3",    "match.mp3",        "ex.mp3",
    "back.mp3",   "slow.mp3",   "roll.mp3",   "rollDingDing.mp3", "waterBack.mp3",
    "combo1.mp3", "combo2.mp3", "combo3.mp3", "change.mp3",       "menu.mp3"};

std::string Game::adID;
std::string Game::moreGameLinkStr = MV_MORE_GAMES_LINK;
Leaderboard* Game::GC = nullptr;

namespace {

std::map<std::string, bool>& reportedScreens() {
  static std::map<std::string, bool> reported;
  return reported;
}

}  // namespace

void Game::traceScreen(const std::string& name, bool visible) {
  auto& reported = reportedScreens();
  auto it = reported.find(name);
  if (it != reported.end() && it->second == visible) return;
  reported[name] = visible;
  pf::trace("screen", {{"name", pf::jsonString(name)}, {"visible", pf::jsonBool(visible)}});
}

std::shared_ptr<Game> Game::main(pf::Node* root) {
  auto game = std::make_shared<Game>(root);
  if (root) root->addChild(game);
  showAD(adID);
  return game;
}

Game::Game(pf::Node* root) : root_(root) {
  scaleClip = std::make_shared<pf::Node>();
  scaleClip->setScale(1);
  addChild(scaleClip);

  // Above both screens; shown once if saving the progress fails.
  saveNotice = std::make_shared<SaveNotice>();
  addChild(saveNotice);
  SaveNotice::listen(saveNotice);

  InGameBase::so = pf::Store::open(storeName);
  auto& so = *InGameBase::so;
  Progress::installMergeRules(so);
  repairStore();

  traceSettings();

  // The atlases are decoded aside while the sounds load and the
  // advertisement runs; loadAtlases takes them on this thread.
  Orv::prefetchAtlases();
  SoundManager::preloadSoundsByArray(soundFiles);
  // The menus have their own piece; the play screen switches to "bgm".
  if (so.getBool("bgmIsOn") == true) SoundManager::playMusic("menu", true, 0);

  // Nothing else happens until the advertisement reports back.
  pf::showPreGameAd(root_ ? root_ : this, MV_PREGAME_AD_ID, [this] { start(); });
}

Game::~Game() {
  if (watchId_) pf::stage().offFrame(watchId_);
  if (levelId_) pf::stage().offFrame(levelId_);
}

void Game::start() { init(nullptr); }

void Game::repairStore() {
  auto& so = *InGameBase::so;
  // Defaults reach storage with the next flush. A value of the wrong type
  // counts as absent, and so does one outside the game's range; each is
  // mended alone, so a damaged switch never turns the other one back on.
  if (!so.has("levelClearedNum")) {
    so.setDefault("levelClearedNum", std::int64_t{0});
  } else if (const auto n = so.getInt("levelClearedNum"); !n || *n != Progress::clearedNum(&so)) {
    const int fixed = Progress::clearedNum(&so);
    pf::log(std::string("Store: levelClearedNum ") +
            (n ? std::to_string(*n) + " is out of range" : "is not a whole number") + "; using " +
            std::to_string(fixed));
    so.set("levelClearedNum", std::int64_t{fixed});
  }
  if (!so.has("sfxIsOn")) {
    so.setDefault("sfxIsOn", true);
    so.setDefault("bgmIsOn", true);
  } else if (!so.getBool("sfxIsOn")) {
    // Counts as absent, but a music switch the player set is kept.
    pf::log("Store: sfxIsOn is not a switch; sound effects on");
    so.set("sfxIsOn", true);
    if (!so.getBool("bgmIsOn")) so.set("bgmIsOn", true);
  }
  if (so.has("soScore")) {
    const std::vector<double> clean = Progress::scores(&so);
    if (clean.empty()) {
      // A fresh list rather than none, so a flush still merges in the bests
      // another copy of the game saves meanwhile.
      pf::log("Store: soScore is not a list of scores; the best scores start afresh");
      so.set("soScore", std::vector<double>(Progress::scoreSlots, -1));
    } else if (clean != so.getArray("soScore")) {
      pf::log("Store: soScore holds values that are not scores; they count as no score");
      so.set("soScore", clean);
    }
  }
}

void Game::traceSettings() {
  auto& so = *InGameBase::so;
  auto flag = [&](const char* key) {
    auto v = so.getBool(key);
    return v ? pf::jsonBool(*v) : pf::JsonRaw{"null"};
  };
  pf::trace("store", {{"levelClearedNum", pf::jsonInt(so.getInt("levelClearedNum").value_or(0))},
                      {"sfxIsOn", flag("sfxIsOn")},
                      {"bgmIsOn", flag("bgmIsOn")}});
}

void Game::init(pf::Event* /*e*/) {
  if (welcomeMC) return;  // built once
  Orv::init();

  welcomeMC = std::make_shared<Welcome>();
  changeId_ = welcomeMC->on(GameEvent::CHANGE_SCREEN, [this](pf::Event& e) {
    if (auto* ge = dynamic_cast<GameEvent*>(&e)) onChangeScreen(*ge);
  });
  scaleClip->addChild(welcomeMC);

  inGame = std::make_shared<InGame>();
  inGame->visible = false;
  inGame->welcome = welcomeMC.get();
  scaleClip->addChild(inGame);
  traceScreen("play", false);

  createStats();

  watchId_ = pf::stage().onFrame([this] { watchScreens(); });
  startLevelFromOptions();
}

void Game::onChangeScreen(GameEvent& e) {
  const std::string id = e.paramString("id");
  const int level = e.paramInt("level");
  pf::trace("changescreen", {{"id", pf::jsonString(id)}, {"level", pf::jsonInt(level)}});
  if (id == "replay") {
    watchReplay(Replay::pathFor(level), false);
    return;
  }
  if (id != "play") return;
  welcomeMC->hide();
  inGame->createGame(level);
  inGame->show();
  traceScreen("play", inGame->visible);
}

void Game::showAD(const std::string& /*id*/) {}

void Game::hideAD(const std::string& /*id*/) {}

void Game::createStats() {}

void Game::watchScreens() {
  // The play screen's window shows and hides the screens by itself; report
  // what it changed.
  if (welcomeMC) {
    traceScreen("menu", welcomeMC->visible);
    if (welcomeMC->ssClip) traceScreen("stageSelector", welcomeMC->ssClip->visible);
  }
  if (inGame) traceScreen("play", inGame->visible);
}

bool Game::watchReplay(const std::string& path, bool fromCommandLine) {
  std::string reason;
  std::optional<Replay> r = Replay::load(path, &reason);
  if (!r) {
    pf::log("Replay " + path + " refused: " + reason);
    pf::trace("replayRefused", {{"file", pf::jsonString(path)}, {"reason", pf::jsonString(reason)}});
    // Without a window nobody is there to read the menu.
    if (fromCommandLine && pf::options().headless) {
      pf::quit();
      return false;
    }
    // Said on the best scores, where a replay is watched from.
    if (welcomeMC && welcomeMC->highScorePanel) {
      welcomeMC->highScorePanel->open();
      welcomeMC->highScorePanel->showMessage("Replay refused: " + reason);
    }
    return false;
  }
  welcomeMC->highScorePanel->close();
  welcomeMC->hide();
  inGame->watchReplay(*r, [this, fromCommandLine] {
    // Back to the best scores the replay was started from.
    welcomeMC->show();
    if (welcomeMC->ssClip) welcomeMC->ssClip->hide();
    welcomeMC->highScorePanel->open();
    traceScreen("play", inGame->visible);
    if (fromCommandLine && pf::options().headless) pf::quit();
  });
  return true;
}

void Game::startLevelFromOptions() {
  if (!pf::options().replayFile.empty()) {
    watchReplay(pf::options().replayFile, true);
    return;
  }
  const int level = pf::options().level;
  if (level == 0) return;
  if (level < 1 || level > 25) {
    pf::log("Game: --level " + std::to_string(level) + " is not a level from 1 to 25; showing the menu");
    return;
  }
  // On the next frame, as a tap on the level's thumbnail would.
  levelId_ = pf::stage().onFrame([this, level] {
    pf::stage().offFrame(levelId_);
    levelId_ = 0;
    GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("play")}, {"level", level}}, true);
    welcomeMC->dispatch(ev);
  });
}

}  // namespace mv
