#include "app/Game.h"

#include <filesystem>
#include <map>
#include <optional>

#include "core/DailyChallenge.h"
#include "core/DeviceProfile.h"
#include "core/HttpFetch.h"
#include "core/PlayerSettings.h"
#include "core/Progress.h"
#include "core/RunSender.h"
#include "core/ScoreClient.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "events/GameEvent.h"
#include "menu/DailyPanel.h"
#include "menu/HighScorePanel.h"
#include "menu/NamePanel.h"
#include "menu/SettingsPanel.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Ads.h"
#include "platform/App.h"
#include "platform/Aside.h"
#include "platform/ExitHooks.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "play/InGame.h"
#include "play/Replay.h"
#include "ui/ResultWindow.h"
#include "ui/SaveNotice.h"

namespace mv {

namespace {
// How long the end of the run waits for another copy's lock to save what waits.
constexpr double kSaveWaitAtEnd = 5;
}  // namespace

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
  // A save that waits for another copy's lock is tried again each frame (a
  // try never waits) and, at the latest, when the run ends.
  retry_ = pf::stage().subscribeFrame([] {
    if (Progress::store && Progress::store->pending()) Progress::store->flushPending();
  });
  static bool endHooked = false;
  if (!endHooked) {
    endHooked = true;
    pf::onRunEnd([] {
      if (Progress::store && Progress::store->pending()) Progress::store->flushWaiting(kSaveWaitAtEnd);
    });
  }
  Progress::installMergeRules(so);
  repairStore();

  traceSettings();
  startLeaderboard();

  // The menu builds the stage selector at once: its thumbnails decode first,
  // and the atlases, which only the play screen draws from, after them.
  DeviceProfile::prefetchPictures(StageSelector::thumbnailNames());
  // The page decodes its atlases in the frames before the menu shows (it has
  // no threads to do it later without a long task); elsewhere they decode
  // once a level is in sight (InGame::startLevelSoon, the stage selector),
  // which a level, a day or a replay named on the command line is at once.
  const pf::Options& o = pf::options();
  if (!pf::asideHasThreads() || o.level != 0 || !o.daily.empty() || !o.replayFile.empty())
    DeviceProfile::prefetchAtlases();
  SoundManager::preloadSoundsByArray(SoundManager::soundFiles);
  // The menus have their own piece; the play screen switches to "bgm".
  if (so.getBool("bgmIsOn") == true) SoundManager::playMusic("menu", true, 0);

  // Nothing else happens until the advertisement reports back.
  pf::showPreGameAd(root_ ? root_ : this, MV_PREGAME_AD_ID, [this] { start(); });
}

Game::~Game() {
  if (leaderboard_ && Services::leaderboard == leaderboard_.get()) Services::leaderboard = nullptr;
}

void Game::start() { init(nullptr); }

void Game::startLeaderboard() {
#ifdef MV_SCORE_CLIENT
  // Off until the player names a server: a desktop game sends nothing by itself.
  ScoreClient::Config c;
  c.server = ScoreClient::serverSetting();
  if (c.server.empty()) return;
  c.player = ScoreClient::playerSetting();
  // Beside the store and its replays, never inside the store.
  c.outbox = (pf::filePath(Replay::directory()).parent_path() / "outbox").string();
  pf::log("Leaderboard: won levels go to " + c.server + (c.player.empty() ? " once a name is chosen" : ""));
  leaderboard_ = std::make_unique<ScoreClient>(c);
  Services::leaderboard = leaderboard_.get();
#elif defined(__EMSCRIPTEN__)
  // The page's own origin: the server that served it takes its runs.
  leaderboard_ = std::make_unique<RunSender>(HttpFetch::serverSetting(), PlayerSettings::playerName());
  Services::leaderboard = leaderboard_.get();
#endif
}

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
            (n ? std::to_string(*n) + " is out of range" : "is not a whole number in range") +
            "; it counts as absent, using " + std::to_string(fixed));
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
  for (Difficulty d : kDifficulties) {
    const char* key = scoreKey(d);
    if (!so.has(key)) continue;
    const std::vector<double> clean = Progress::scores(&so, d);
    if (clean.empty()) {
      // A fresh list rather than none, so a flush still merges in the bests
      // another copy of the game saves meanwhile.
      pf::log(std::string("Store: ") + key + " is not a list of scores; the best scores start afresh");
      so.set(key, std::vector<double>(Progress::scoreSlots, -1));
    } else if (clean != so.getArray(key)) {
      pf::log(std::string("Store: ") + key + " holds values that are not scores; they count as no score");
      so.set(key, clean);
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
  change_ = welcomeMC->subscribe(GameEvent::CHANGE_SCREEN, [this](pf::Event& e) {
    if (auto* ge = dynamic_cast<GameEvent*>(&e)) onChangeScreen(*ge);
  });
  scaleClip->addChild(welcomeMC);

  inGame = std::make_shared<InGame>();
  inGame->visible = false;
  inGame->menu = welcomeMC.get();
  scaleClip->addChild(inGame);
  Services::traceScreen("play", false);

  createStats();
  // No data folder: nothing will be saved, and the player is told once, now
  // that the game area is known.
  if (Progress::store->path().empty()) saveNotice->show();

  watch_ = pf::stage().subscribeFrame([this] { watchScreens(); });
  leave_ = pf::stage().subscribe(leaveToMenuEvent, [this](pf::Event&) { leaveToMenu(); });
  startLevelFromOptions();
}

void Game::onChangeScreen(GameEvent& e) {
  const std::string id = e.paramString("id");
  const int level = e.paramInt("level");
  pf::trace("changescreen", {{"id", pf::jsonString(id)}, {"level", pf::jsonInt(level)}});
  if (id == "replay") {
    // The best-score panel lists the chosen difficulty's replays.
    watchReplay(Replay::pathFor(level, PlayerSettings::difficulty()), false);
    return;
  }
  if (id == "worldReplay") {
    watchWorldReplay(e.paramString("replay"), welcomeMC->dailyPanel->visible);
    return;
  }
  if (id == "daily") {
    startDaily(e.paramString("date"));
    return;
  }
  if (id != "play") return;
  startLevelSoon(level);
}

void Game::startLevelSoon(int level) {
  inGame->startLevelSoon(level, [this, level] {
    welcomeMC->hide();
    inGame->createGame(level);
    inGame->show();
    Services::traceScreen("play", inGame->visible);
    // The selector stayed in sight until now; it goes with the menu.
    if (welcomeMC->ssClip && welcomeMC->ssClip->visible) welcomeMC->ssClip->hide();
  });
}

void Game::createStats() {}

void Game::leaveToMenu() {
  if (!welcomeMC || !inGame) return;
  if (inGame->replaying()) inGame->stopReplay();
  if (inGame->visible) {
    // The way the pause window's home button goes, so the level is left alike.
    inGame->showPause();
    inGame->popWin->homeBtn->press();
  }
  welcomeMC->settingsPanel->close();
  welcomeMC->highScorePanel->close();
  welcomeMC->dailyPanel->close();
  welcomeMC->namePanel->cancel();
  welcomeMC->showMenu(false);
}

void Game::watchScreens() {
  // The play screen's window shows and hides the screens by itself; report
  // what it changed.
  if (welcomeMC) {
    Services::traceScreen("menu", welcomeMC->visible);
    if (welcomeMC->ssClip) Services::traceScreen("stageSelector", welcomeMC->ssClip->visible);
  }
  if (inGame) Services::traceScreen("play", inGame->visible);
  // A won run waits for a name: asked once, over the menu it comes back to.
  if (!nameAsked_ && welcomeMC && welcomeMC->visible && Services::leaderboard &&
      Services::leaderboard->waitsForName()) {
    nameAsked_ = true;
    welcomeMC->namePanel->open();
  }
}

namespace {
// Why a replay does not play, as the best-scores panel tells the player.
std::string playerReason(const std::string& reason) {
  if (reason.rfind("recorded by version", 0) == 0 || reason.rfind("made by an older game", 0) == 0)
    return "This replay is from another version of the game.";
  if (reason.rfind("cannot be read", 0) == 0) return "This replay cannot be read.";
  return "This replay is damaged and cannot be played.";
}
}  // namespace

bool Game::watchReplay(const std::string& path, bool fromCommandLine) {
  std::string reason;
  std::optional<Replay> r = Replay::load(path, &reason);
  return playReplay(std::move(r), path, reason, fromCommandLine, false);
}

bool Game::watchWorldReplay(const std::string& text, bool fromDaily) {
  std::string reason;
  std::optional<Replay> r = Replay::parse(text, &reason);
  return playReplay(std::move(r), "the world board", reason, false, fromDaily);
}

bool Game::playReplay(std::optional<Replay> r, const std::string& path, const std::string& reason,
                      bool fromCommandLine, bool toDaily) {
  if (!r) {
    pf::log("Replay " + path + " refused: " + reason);
    pf::trace("replayRefused", {{"file", pf::jsonString(path)}, {"reason", pf::jsonString(reason)}});
    // Without a window nobody is there to read the menu.
    if (fromCommandLine && pf::options().headless) {
      pf::quit(1);  // a verifier reads a refusal as a failed run
      return false;
    }
    // Said on the best scores, where a replay is watched from.
    if (welcomeMC && welcomeMC->highScorePanel) {
      welcomeMC->highScorePanel->open();
      welcomeMC->highScorePanel->showMessage(playerReason(reason));
    }
    return false;
  }
  welcomeMC->highScorePanel->close();
  const std::string day = welcomeMC->dailyPanel->date();
  welcomeMC->dailyPanel->close();
  welcomeMC->hide();
  DeviceProfile::prefetchAtlases();  // the replay's level is about to start
  inGame->watchReplay(*r, [this, fromCommandLine, toDaily, day] {
    // Back to the panel the replay was started from.
    welcomeMC->show();
    if (welcomeMC->ssClip) welcomeMC->ssClip->hide();
    if (toDaily)
      welcomeMC->dailyPanel->open(day);
    else
      welcomeMC->highScorePanel->open();
    Services::traceScreen("play", inGame->visible);
    if (fromCommandLine && pf::options().headless) pf::quit();
  });
  return true;
}

bool Game::startDaily(const std::string& date) {
  const std::optional<DailyChallenge> c = dailyChallenge(date);
  if (!c) return false;
  welcomeMC->dailyPanel->close();
  // Normal difficulty, the day's seed: the same level for every player.
  inGame->setDailyChallenge(date, c->seed);
  GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("play")}, {"level", c->level}}, true);
  welcomeMC->dispatch(ev);
  return true;
}

void Game::startLevelFromOptions() {
  if (!pf::options().replayFile.empty()) {
    watchReplay(pf::options().replayFile, true);
    return;
  }
  if (const std::string& day = pf::options().daily; !day.empty()) {
    if (!dailyChallenge(day)) {
      pf::log("Game: --daily " + day + " is not a day of the calendar; showing the menu");
      return;
    }
    levelStart_ = pf::stage().subscribeFrame([this, day] {
      levelStart_.reset();
      startDaily(day);
    });
    return;
  }
  const int level = pf::options().level;
  if (level == 0) return;
  if (level < 1 || level > 25) {
    pf::log("Game: --level " + std::to_string(level) + " is not a level from 1 to 25; showing the menu");
    return;
  }
  // On the next frame, as a tap on the level's thumbnail would.
  levelStart_ = pf::stage().subscribeFrame([this, level] {
    levelStart_.reset();
    GameEvent ev(GameEvent::CHANGE_SCREEN, {{"id", std::string("play")}, {"level", level}}, true);
    welcomeMC->dispatch(ev);
  });
}

}  // namespace mv
