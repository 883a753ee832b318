#include "app/Game.h"

#include <map>
#include <optional>

#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "events/GameEvent.h"
#include "menu/HighScorePanel.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Ads.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/Replay.h"
#include "ui/SaveNotice.h"

namespace mv {

std::shared_ptr<Game> Game::main(pf::Node* root) {
  auto game = std::make_shared<Game>(root);
  if (root) root->addChild(game);
  Services::showAD(Services::adID);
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

  Progress::store = pf::Store::open(kStoreName);
  auto& so = *Progress::store;
  Progress::installMergeRules(so);
  repairStore();

  traceSettings();

  // The atlases are decoded aside while the sounds load and the
  // advertisement runs; loadAtlases takes them on this thread.
  DeviceProfile::prefetchAtlases();
  // The menu builds the stage selector at once: its thumbnails decode beside the atlases.
  DeviceProfile::prefetchPictures(StageSelector::thumbnailNames());
  SoundManager::preloadSoundsByArray(SoundManager::soundFiles);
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
  auto& so = *Progress::store;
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
  auto& so = *Progress::store;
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
  DeviceProfile::init();

  welcomeMC = std::make_shared<Welcome>();
  changeId_ = welcomeMC->on(GameEvent::CHANGE_SCREEN, [this](pf::Event& e) {
    if (auto* ge = dynamic_cast<GameEvent*>(&e)) onChangeScreen(*ge);
  });
  scaleClip->addChild(welcomeMC);

  inGame = std::make_shared<InGame>();
  inGame->visible = false;
  inGame->menu = welcomeMC.get();
  scaleClip->addChild(inGame);
  Services::traceScreen("play", false);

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
  Services::traceScreen("play", inGame->visible);
}

void Game::createStats() {}

void Game::watchScreens() {
  // The play screen's window shows and hides the screens by itself; report
  // what it changed.
  if (welcomeMC) {
    Services::traceScreen("menu", welcomeMC->visible);
    if (welcomeMC->ssClip) Services::traceScreen("stageSelector", welcomeMC->ssClip->visible);
  }
  if (inGame) Services::traceScreen("play", inGame->visible);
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
    Services::traceScreen("play", inGame->visible);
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
