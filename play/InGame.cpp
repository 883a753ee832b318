// Set-up and lifecycle of the play screen.
#include "play/InGame.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "balls/Ball.h"
#include "balls/BurstClip.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "balls/Shine.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "core/Services.h"
#include "core/SoundManager.h"
#include "events/GameEvent.h"
#include "level/Map.h"
#include "platform/App.h"
#include "platform/Aside.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "play/FirstHint.h"
#include "play/MenuLink.h"
#include "play/PowBar.h"
#include "play/Shooter.h"
#include "ui/ResultWindow.h"
#include "utils/Tools.h"

namespace mv {

InGame::LevelPlayer& InGame::levelPlayer() {
  static LevelPlayer p;
  return p;
}

void InGame::registerLevelPlayer(LevelPlayer p) { levelPlayer() = std::move(p); }

InGame::InGame() {
  pool.level = &current;
  // Initial values not given in the class body.
  dazzlingTweenObj.num = 0;
  starObj.pos = 0;

  barClip = std::make_shared<PowBar>();
  barClip->setPer(0);
  changeClip = pf::Shape::circle(0, 0, 30, 0x000000, 0);
  pressAreaMC = pf::Shape::rect(0, 0, DeviceProfile::gameWidth, DeviceProfile::gameHeight, 0x000000, 0);
  topImagesLayer = std::make_shared<pf::Node>();
  topImagesLayer->mouseEnabled = false;
  topImagesLayer->mouseChildren = false;

  sTimer = std::make_unique<pf::Timer>(20000);
  warningTimer = std::make_unique<pf::Timer>(30);  // 41 ticks make one warning wave
  clearBombTimer = std::make_unique<pf::Timer>(30);

  deactivateId_ = pf::stage().on(pf::ev::Deactivate, [this](pf::Event&) {
    appActive = false;
    sTimer->stop();
    showPause();
  });
  // Presses bubble up to the stage, so this sees every press in the game.
  anyPressId_ = pf::stage().on(pf::ev::MouseDown, [this](pf::Event&) {
    appActive = true;
    if (!state.paused) sTimer->start();
  });

  visible = false;

  pauseButton = Tools::createButton(
      {"pauseButton0001.png", "pauseButton0002.png", "pauseButton0003.png", "pauseButtonHit.png"});
  if (DeviceProfile::device != "iPad2") pauseButton->setScale(0.833);
  const double w = pauseButton->width();
  pauseButton->x = DeviceProfile::gameWidth - w / 2 - 6;
  pauseButton->y = w / 2 + 6;
  pauseButton->on(pf::ev::Click, [this](pf::Event&) { showPause(); });

  popWin = std::make_shared<ResultWindow>();
  popWin->visible = false;
  popWin->x = DeviceProfile::gameWidth / 2;
  popWin->y = DeviceProfile::gameHeight / 2;
  subscribeWindowButtons();

  changeClip->on(pf::ev::MouseDown, [this](pf::Event&) { exchangeBall(); });

  listenToControls();

  if (pf::options().autoplay) {
    if (levelPlayer().attach)
      levelPlayer().attach(*this);
    else
      pf::log("autoplay: this build has no bot; playing by hand");
  }
  pf::setInputRecorder([this](const pf::ScriptEvent& e) { recordInput(e); });
}

InGame::~InGame() {
  // Silent: whoever watches the replay may be going too, so only the hooks
  // into the platform are undone and nobody is called back.
  releaseReplayHooks();
  pf::setInputRecorder({});
  if (levelPlayer().detach) levelPlayer().detach(*this);
  pf::stage().off(pf::ev::Deactivate, deactivateId_);
  pf::stage().off(pf::ev::MouseDown, anyPressId_);
  stopListeningToControls();
  if (mouseMoveId_) pf::stage().off(pf::ev::MouseMove, mouseMoveId_);
  detachLoop();
  // Tweens that write into this object's records or call back into it.
  pf::Tweens::stopTarget(&starObj);
  pf::Tweens::stopTarget(&dazzlingTweenObj);
  for (auto& ins : insertions) pf::Tweens::stop(ins.tween);
  insertions.clear();
  if (shooter) shooter->tailBall.reset();
}

void InGame::subscribeWindowButtons() {
  for (auto* btn :
       {&popWin->backBtn, &popWin->replayBtn, &popWin->nextBtn, &popWin->levelsBtn, &popWin->homeBtn,
        &popWin->musicBtn, &popWin->musicMuteBtn, &popWin->sndBtn, &popWin->sndMuteBtn}) {
    if (*btn) (*btn)->on(pf::ev::Click, [this](pf::Event& e) { winBtnHandler(e); });
  }
  // The settings over the paused level; the window's switches read the store again after.
  popWin->settingsBtn->on(pf::ev::Click, [this](pf::Event&) {
    if (menu) menu->openSettings(*this, [this] { popWin->show("paused"); });
  });
}

void InGame::attachLoop() {
  if (loopId_) return;
  loopId_ = pf::stage().onFrame([this] { loop(); });
}

void InGame::detachLoop() {
  if (!loopId_) return;
  pf::stage().offFrame(loopId_);
  loopId_ = 0;
}

void InGame::stopLevelEffects() {
  if (playWarningId_) {
    warningTimer->offTick(playWarningId_);
    playWarningId_ = 0;
  }
  warningTimer->stop();
  for (auto& s : warningStars) s->visible = false;

  if (bombTickId_) {
    clearBombTimer->offTick(bombTickId_);
    bombTickId_ = 0;
  }
  clearBombTimer->stop();
  for (auto& b : clearBombClips) {
    b->stop();
    b->removeFromParent();
  }
  clearBombClips.clear();
}

void InGame::createGame(int level) {
  // The frozen tweens of an abandoned level never act again: forget them.
  pf::Tweens::dropPaused();
  for (auto& ins : insertions) pf::Tweens::stop(ins.tween);
  insertions.clear();
  stopLevelEffects();

  DeviceProfile::ensureAtlases();
  state.lostControl = false;
  TrackArrayPtr track = Map::levelTrack(level);
  const LevelRecord* rec = Map::getLevelMap(level);
  current.number = level;
  current.rollToPos = rec ? rec->rollTo : 0;
  // A replay plays on the difficulty it was recorded on, whatever the player
  // chose; the day's challenge is the same for everyone, on normal.
  current.difficulty = replay_               ? replay_->file.difficulty
                       : !nextDaily_.empty() ? Difficulty::Normal
                                             : PlayerSettings::difficulty();
  current.track = track;
  if (!rec || !track || track->empty()) {
    const std::string why = Map::trackRefusal(level);
    pf::log("level " + std::to_string(level) + ": no track" + (why.empty() ? "" : " (" + why + ")") +
            ", level not started");
    levelSetUp_ = false;
    state.number = level;
    backToMenu(true);
    return;
  }

  // Each level's randomness comes from a seed of its own (a replay's, or the
  // next draw of the run's), so that the level can be played again exactly.
  // The run's first level plays from the run's seed itself, as it always has.
  daily_ = replay_ ? std::string() : std::exchange(nextDaily_, std::string());
  if (replay_)
    levelSeed = replay_->file.seed;
  else if (!daily_.empty())
    levelSeed = nextDailySeed_;
  else if (!runSeedUsed_)
    levelSeed = pf::randomSeed();
  else
    levelSeed = static_cast<std::uint64_t>(pf::random() * 0x1p53);
  runSeedUsed_ = true;
  pf::seedRandom(levelSeed);
  startRecording(level);

  popWin->visible = false;
  winNav.clear();
  Services::hideAD();
  barClip->setPer(0, true);

  resetLevelState(level, *rec);
  createMapBG(level);
  currentInsetBall.reset();
  if (!layer) createLayers();
  placeOverlays(*rec);
  placeShooterAndVortex(*rec, *track);
  subscribePointer();

  current.totalBallNum = rec->totalNum;
  createBalls(rec->colorIds, rec->totalNum);
  mgr = std::make_unique<Manager>(chainBalls, current);
  mgr->ig = this;
  updateUseAbleColorArrByArray(*mgr->chainBalls);
  readyBall();
  startReadOuts();

  startLevelTimers(*track);
  levelSetUp_ = true;
  showScoreAniText("x", -99999, 0);
  traceLevelStart(level);
}

namespace {
std::string backgroundName(int level) {
  char name[32];
  std::snprintf(name, sizeof name, "stage00%02d.jpg", level);
  return name;
}
}  // namespace

void InGame::prefetchLevel(int level) {
  const LevelRecord* rec = Map::getLevelMap(level);
  if (!rec) return;
  std::vector<std::string> names;
  // The background stays from the level before when it is the same one.
  if (level != memoryLevel || !backgroundLayer) names.push_back(backgroundName(level));
  for (const TopImg& ti : rec->topImg) names.push_back(ti.img);
  DeviceProfile::prefetchPictures(names, pf::pictureLane());
}

bool InGame::startLevelSoon(int level, std::function<void()> start) {
  if (levelDue_.active()) return false;
  prefetchLevel(level);
  // The first level's atlases too, on two lanes, as the menu lets go of its
  // pictures; createGame waits for them if they are not done.
  DeviceProfile::prefetchAtlases();
  // The same level's pictures, let go when the screen hid, come back meanwhile.
  if (pf::asideHasThreads()) Assets::prefetchReleased(*this);
  framesToLevel_ = kFramesToLevelStart;
  levelDue_ = pf::stage().subscribeFrame([this, start = std::move(start)]() mutable {
    if (--framesToLevel_ > 0) return;
    auto due = std::move(start);
    levelDue_.reset();
    due();
  });
  return true;
}

void InGame::resetLevelState(int level, const LevelRecord& rec) {
  state = LevelState::begin(level, rec.maxSpecialNum);
  shines.clear();
  explosions.clear();
  chainBalls = std::make_shared<BallList>();
  flyingBalls.clear();
  flyingBall.reset();
  dazzledBalls.clear();
}

void InGame::createLayers() {
  createShooter();
  layer = std::make_unique<pf::SpriteLayer>(DeviceProfile::tilesheet_balls);
  starLayer = std::make_shared<pf::SLGroup>();
  pool.shadowGroup = std::make_shared<pf::SLGroup>();
  tileBalls = std::make_shared<pf::SLGroup>();
  explosionLayer = std::make_shared<pf::SLGroup>();
  layer->root().addChild(starLayer);
  layer->root().addChild(pool.shadowGroup);
  layer->root().addChild(tileBalls);
  layer->root().addChild(explosionLayer);
  shineLayer = std::make_unique<pf::SpriteLayer>(DeviceProfile::tilesheet_shine);
  pool.dazzlingGroup = std::make_shared<pf::SLGroup>();
  addChild(layer->view());
  addChild(shineLayer->view());
  layer->root().addChild(pool.dazzlingGroup);
  vortexClip = std::make_shared<pf::SLClip>(DeviceProfile::tilesheet_balls, "xuanwo", 18, true);
  vortexClip->play();
  tileBalls->addChildAt(vortexClip, 0);
  layer->view()->setScale(Map::layerScale);
  shineLayer->view()->setScale(Map::layerScale);
  layer->view()->x = shineLayer->view()->x = Map::stageX(0);
  addChild(topImagesLayer);
  addChild(pressAreaMC);
  changeLayer->addChild(changeClip);
  addChild(changeLayer);
  addChild(pauseButton);
  addChild(barClip);
  readOuts_ = std::make_unique<ReadOuts>();
  addChild(readOuts_->layer());
  // Floating texts and callouts lie under the window, so its backdrop
  // dims them with the rest of the level.
  floatingTextLayer = std::make_shared<pf::Node>();
  floatingTextLayer->mouseEnabled = false;
  floatingTextLayer->mouseChildren = false;
  floatingTextLayer->setScale(Map::layerScale);
  floatingTextLayer->x = Map::stageX(0);
  addChild(floatingTextLayer);
  firstHint = std::make_shared<FirstHint>();
  readOuts_->layer()->addChild(firstHint);  // with the read-outs, under the window
  addChild(popWin);
}

void InGame::placeOverlays(const LevelRecord& rec) {
  // The overlays sit on the background; kept in step with it at every level
  // in case backgrounds differ in size.
  if (bg) {
    topImagesLayer->x = bg->x;
    topImagesLayer->y = bg->y;
    topImagesLayer->scaleX = bg->scaleX;
    topImagesLayer->scaleY = bg->scaleY;
  }
  for (auto& img : topImages) {
    img->removeFromParent();
    img->image.reset();
  }
  topImages.clear();
  for (const TopImg& ti : rec.topImg) {
    auto bm = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData(ti.img), true);
    bm->x = ti.x;
    bm->y = ti.y;
    topImagesLayer->addChild(bm);
    topImages.push_back(bm);
  }
}

void InGame::placeShooterAndVortex(const LevelRecord& rec, const TrackArray& track) {
  // Field units like the track; the shooter's layer carries the device's offset.
  shooter->x = rec.shooterX;
  shooter->y = rec.shooterY;
  shooterLayer->mouseEnabled = false;
  shooterLayer->mouseChildren = false;
  const TrackPoint& last = track.back();
  vortexClip->x = last.x;
  vortexClip->y = last.y;
  changeClip->x = shooter->x;
  changeClip->y = shooter->y;
}

void InGame::subscribePointer() {
  if (mouseMoveId_) pf::stage().off(pf::ev::MouseMove, mouseMoveId_);
  mouseMoveId_ = pf::stage().on(pf::ev::MouseMove, [this](pf::Event&) { onMouseMove(); });
  if (mouseDownId_) pressAreaMC->off(pf::ev::MouseDown, mouseDownId_);
  mouseDownId_ = pressAreaMC->on(pf::ev::MouseDown, [this](pf::Event&) { onMouseDown(); });
}

void InGame::startLevelTimers(const TrackArray& track) {
  if (addSBallId_) sTimer->offTick(addSBallId_);
  addSBallId_ = sTimer->onTick([this] { addSBall(); });
  // A press on the thumbnail may have started the timer a moment ago; the
  // level's first 20 s count from here.
  sTimer->stop();
  sTimer->start();

  if (starTween_) pf::Tweens::stop(starTween_);
  pf::Tweens::stopTarget(&starObj);
  createStars();
  rollStars(track);
}

void InGame::traceLevelStart(int level) const {
  std::vector<pf::JsonRaw> colors;
  for (auto& b : *chainBalls) colors.push_back(pf::jsonInt(b->colorID));
  std::vector<std::pair<std::string, pf::JsonRaw>> fields{
      {"level", pf::jsonInt(level)},
      {"seed", pf::jsonInt(static_cast<std::int64_t>(pf::randomSeed()))},
      {"daily", daily_.empty() ? pf::JsonRaw{"null"} : pf::jsonString(daily_)},
      {"colors", pf::jsonArray(colors)},
      {"rssKB", pf::jsonInt(pf::residentMemoryKB())}};
  // Normal's line stays as it always was; the others say what they played on.
  if (current.difficulty != Difficulty::Normal)
    fields.push_back({"difficulty", pf::jsonString(difficultyName(current.difficulty))});
  pf::trace("level", fields);
}

std::vector<int> InGame::drawChainColors(const std::vector<int>& arr, int amount, double colorJL) {
  std::vector<int> out;
  if (arr.empty()) return std::vector<int>(static_cast<size_t>(std::max(0, amount)), 1);
  const int maxSN = 6;  // at most six balls in a row keep the colour without a fresh draw
  auto draw = [&arr] { return arr[static_cast<size_t>(pf::random() * static_cast<double>(arr.size()))]; };
  int maxSameNum = maxSN;
  int memoryColor = draw();
  for (int i = 0; i < amount; ++i) {
    int color;
    if (pf::random() > colorJL || maxSameNum == 0) {
      color = draw();
      maxSameNum = maxSN;
    } else {
      color = memoryColor;
      --maxSameNum;
    }
    memoryColor = color;
    out.push_back(color);
  }
  return out;
}

void InGame::createBalls(const std::vector<int>& arrIn, int amount, double colorJLIn) {
  std::vector<int> arr = arrIn;
  if (arr.empty()) {
    pf::log("level " + std::to_string(state.number) + ": no colours listed, red used");
    arr.push_back(1);
  }
  const LevelRecord* rec = Map::getLevelMap(state.number);
  const double colorJL = colorJLIn >= 0 ? colorJLIn : (rec ? rec->colorJL : 0.2);
  const std::vector<int> colors = drawChainColors(arr, amount, colorJL);
  for (int i = 0; i < amount; ++i) {
    const int color = colors[static_cast<size_t>(i)];
    BallPtr b = pool.takeABall(color);
    b->setPos(-Ball::idInWidReal * i);
    b->addedtoParent = true;
    tileBalls->addChild(b->view);
    chainBalls->push_back(b);
  }
}

void InGame::createMapBG(int level) {
  if (level != memoryLevel || !backgroundLayer) {
    if (backgroundLayer) {
      if (bg) {
        bg->visible = false;
        bg->image.reset();
      }
      backgroundLayer->removeFromParent();
    }
    backgroundLayer = std::make_shared<pf::Node>();
    bg = Tools::createScreenBackground(backgroundName(level));
    backgroundLayer->addChild(bg);
    addChildAt(backgroundLayer, 0);
    memoryLevel = level;
  } else {
    backgroundLayer->visible = true;
    bg->visible = true;
  }
}

void InGame::createShooter() {
  changeLayer = std::make_shared<pf::Node>();
  shooterLayer = std::make_shared<pf::Node>();
  changeLayer->setScale(Map::layerScale);
  shooterLayer->setScale(Map::layerScale);
  changeLayer->x = shooterLayer->x = Map::stageX(0);
  addChild(shooterLayer);
  // The aim guide runs under the shooter (and under the balls above it).
  aimGuide_ = std::make_unique<AimGuide>(Map::layerScale);
  shooterLayer->addChild(aimGuide_->layer());
  shooter = std::make_shared<Shooter>();
  shooter->on(GameEvent::SHOOT, [this](pf::Event&) { onShoot(); });
  shooterLayer->addChild(shooter);
}

void InGame::show() {
  if (!levelSetUp_) return;  // a refused level leaves the menu showing
  visible = true;
  attachLoop();
  SoundManager::playScreenMusic(true);
}

void InGame::hide() {
  visible = false;
  detachLoop();
  // The level's pictures are not seen from the menus (the atlases stay).
  if (pf::asideHasThreads()) Assets::releasePictures(*this);
}

void InGame::removeGame() {
  if (firstHint) firstHint->dismiss();
  if (starTween_) pf::Tweens::stop(starTween_);
  pf::Tweens::stopTarget(&starObj);
  onDeactivate();
  if (chainBalls)
    for (auto& b : *chainBalls) b->removeFromParent();
  for (auto& b : flyingBalls)
    if (b->view && b->view->parent()) b->removeFromParent();
  if (floatingTextLayer) {
    for (auto& c : floatingTextLayer->children()) pf::Tweens::stopTarget(c.get());
    floatingTextLayer->removeChildren();
  }
  if (readyForShootBall) readyForShootBall->removeFromParent();
  if (mouseMoveId_) {
    pf::stage().off(pf::ev::MouseMove, mouseMoveId_);
    mouseMoveId_ = 0;
  }
  if (mouseDownId_) {
    pressAreaMC->off(pf::ev::MouseDown, mouseDownId_);
    mouseDownId_ = 0;
  }
  detachLoop();
  sTimer->stop();
  if (addSBallId_) {
    sTimer->offTick(addSBallId_);
    addSBallId_ = 0;
  }
  levelSetUp_ = false;
  recorder_.stop();  // a level left unfinished leaves no replay
}

void InGame::pause() {
  pf::Tweens::pauseAll();
  removeFlyBallForPause();
  if (shooter) shooter->resumeBitmapTweens();
  state.paused = true;
  // The picture under the window is drawn once more as the level now
  // stands: the discarded shot and finished bursts and bombs gone. The
  // sprite layers otherwise keep showing their last render.
  tryRemoveEX();
  if (layer) layer->render();
  if (shineLayer) shineLayer->render();
  sTimer->stop();
  pf::trace("pause");
}

void InGame::resume() {
  state.paused = false;
  winNav.clear();
  sTimer->start();
  popWin->visible = false;
  pf::Tweens::resumeAll();
  SoundManager::stopSound("roll");
  Services::hideAD();
  pf::trace("resume");
}

void InGame::onActivate() {
  if (!shooter || !levelSetUp_) return;
  detachLoop();
  attachLoop();
}

void InGame::onDeactivate() { detachLoop(); }

void InGame::backToMenu(bool withSelector) {
  popWin->visible = false;
  winNav.clear();
  hide();
  SoundManager::playScreenMusic(false);
  if (menu) menu->showMenu(withSelector);
}

}  // namespace mv
