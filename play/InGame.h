// The play screen: one level of the game, set up on a screen that is made
// once and reused for every level. Split by concern over InGame.cpp (set-up
// and lifecycle), InGameShooting.cpp (aiming, shots, insertion slides),
// InGameLoop.cpp (the frame loop, warnings, special balls, end sequence),
// InGameScoring.cpp (floating texts, the windows and their buttons, progress),
// InGameHud.cpp (what the read-outs and the aim guide are told) and
// InGameReplay.cpp (playing a replay back). Parts with their own classes: the
// level's state (LevelState, balls/), the current level (CurrentLevel),
// the read-outs (ReadOuts), the aim guide (AimGuide) and the replay recorder
// (ReplayRecorder); onlookers such as the bot read it through LevelView.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "balls/InGameBase.h"
#include "balls/Pool.h"
#include "level/TrackPoint.h"
#include "platform/Display.h"
#include "platform/SpriteSheet.h"
#include "platform/Subscription.h"
#include "platform/Timer.h"
#include "platform/Tween.h"
#include "play/Aim.h"
#include "play/AimGuide.h"
#include "play/ReadOuts.h"
#include "play/Replay.h"
#include "play/ReplayRecorder.h"
#include "ui/KeyNav.h"

namespace mv {

class Manager;
struct LevelRecord;
class Shooter;
class PowBar;
class ResultWindow;
class Shine;
class MenuLink;
class FirstHint;

class InGame : public pf::Node, public InGameBase {
 public:
  // Something that plays levels by itself (the bot, in its own library): the
  // module or a tool registers it, and each play screen asks it in when the
  // run has --autoplay. The game itself never names it.
  struct LevelPlayer {
    std::function<void(InGame&)> attach;  // subscribe to this screen's frames
    std::function<void(InGame&)> detach;  // before the screen goes; harmless if never attached
  };
  static void registerLevelPlayer(LevelPlayer p);

  InGame();
  ~InGame() override;
  InGame(const InGame&) = delete;
  InGame& operator=(const InGame&) = delete;

  // ---- Screen parts -------------------------------------------------------
  MenuLink* menu = nullptr;  // the main menu, set by Game
  pf::NodePtr backgroundLayer;
  std::shared_ptr<pf::Bitmap> bg;
  pf::NodePtr shooterLayer;
  std::shared_ptr<Shooter> shooter;
  std::unique_ptr<pf::SpriteLayer> layer;       // the ball layer
  std::unique_ptr<pf::SpriteLayer> shineLayer;  // the glow layer
  pf::SLGroupPtr starLayer;
  pf::SLGroupPtr tileBalls;
  pf::NodePtr topImagesLayer;
  std::vector<std::shared_ptr<pf::Bitmap>> topImages;
  std::shared_ptr<pf::Shape> pressAreaMC;
  pf::NodePtr changeLayer;
  std::shared_ptr<pf::Shape> changeClip;  // the swap spot
  std::shared_ptr<pf::Button> pauseButton;
  std::shared_ptr<PowBar> barClip;
  std::shared_ptr<ResultWindow> popWin;
  pf::NodePtr floatingTextLayer;
  pf::SLClipPtr vortexClip;  // the vortex
  int memoryLevel = 0;       // level whose background is loaded

  // ---- Chain and shots ----------------------------------------------------
  CurrentLevel current;  // the level's number, track and ball count, for the chain and its balls
  Pool pool;             // makes this screen's balls, their shadows and dazzles in its ball layer
  std::unique_ptr<Manager> mgr;
  std::shared_ptr<BallList> chainBalls;  // shared with mgr, head first
  BallPtr readyForShootBall;
  BallPtr readyWaitBall;
  std::vector<int> readyColors;
  BallList flyingBalls;
  BallPtr flyingBall;
  // The caught ball whose insertion was started last (every insertion in
  // progress is tracked on its own in insertions).
  BallPtr currentInsetBall;
  struct Insertion {
    BallPtr ball;
    pf::TweenId tween = 0;
    bool started = false;
  };
  std::vector<Insertion> insertions;

  // ---- Run state (the level's own is InGameBase::state) --------------------
  bool appActive = true;  // the application is active

  // ---- Special balls and effects -----------------------------------------
  std::unique_ptr<pf::Timer> sTimer;
  std::vector<std::shared_ptr<Shine>> shines;
  std::vector<std::shared_ptr<pf::SLSprite>> dazzledBalls;
  struct NumObj {
    double num = 0;
  };
  std::vector<pf::SLClipPtr> starClips;
  struct PosObj {
    double pos = 0;
  };
  PosObj starObj;
  std::vector<pf::SLClipPtr> warningStars;
  std::vector<pf::SLClipPtr> clearBombClips;

  // ---- Scores (the level's own are in InGameBase::state) -------------------
  int totalScore = 0;
  std::shared_ptr<FirstHint> firstHint;  // aim, fire and swap, on the first game

  // ---- Set-up and lifecycle (InGame.cpp) ----------------------------------
  // Sets up and starts a level (1..25); a level without a track is refused.
  void createGame(int level);
  // Starts decoding the pictures createGame will show for the level (its
  // background and overlays), so that it finds them ready.
  void prefetchLevel(int level);
  // A chosen level: its pictures start decoding now and start() runs a fixed
  // kFramesToLevelStart frames on, the same in every build so that a level
  // starts on the same frame everywhere (the page decodes in those frames,
  // the desktop beside its thread). Three, not two: a late browser frame runs
  // two steps, which must not bring the decode and the start into one task.
  // False, and nothing done, while one waits.
  bool startLevelSoon(int level, std::function<void()> start);
  bool levelStartWaits() const { return levelDue_.active(); }
  static constexpr int kFramesToLevelStart = 3;
  // The next level started plays as the day's challenge (the date
  // "YYYY-MM-DD" and the challenge's seed); createGame takes it.
  void setDailyChallenge(const std::string& date, std::uint64_t seed) {
    nextDaily_ = date;
    nextDailySeed_ = seed;
  }
  // The day of the challenge being played, or empty.
  const std::string& dailyDate() const { return daily_; }
  // Visible, with the frame loop attached.
  void show();
  // Invisible, with the frame loop detached.
  void hide();
  // Tears the current level down; the screen's parts stay for the next one.
  void removeGame();
  // Freezes the level: tweens, the loop's work and the special-ball timer.
  void pause();
  // Re-attaches the frame loop (once a level is set up).
  void onActivate();
  // Detaches the frame loop.
  void onDeactivate();
  // colorJL below 0: the level's own (the chance that a ball keeps its
  // predecessor's colour without a fresh draw).
  // The chain's colours in order: a ball keeps its predecessor's colour with
  // chance colorJL, at most six in a row without a fresh draw.
  static std::vector<int> drawChainColors(const std::vector<int>& arr, int amount, double colorJL);
  void createBalls(const std::vector<int>& arr, int amount = 120, double colorJL = -1);
  // The frame loop is attached to the stage.
  bool loopAttached() const { return loopId_ != 0; }

  // ---- Aiming and shooting (InGameShooting.cpp) ---------------------------
  // The shooter's "shootaball": the ready ball flies.
  void onShoot();
  // Moves the waiting ball up and draws a new waiting ball.
  void readyBall();
  // Replaces the ready ball if its colour has left the chain.
  void updateReadyball() override;
  // readyColors: the distinct colours of arr, in order of first occurrence.
  void updateUseAbleColorArrByArray(const BallList& arr) override;
  // Drops every shot that has left the game area.
  void tryRemoveOutStageBalls();
  // The flying-ball step of the frame loop.
  void updateFlyingBalls();
  // The aim in radians (the shooter's rotation converted).
  double theta() const;

  // ---- Keys, right button and pad (InGameControls.cpp) ---------------------
  Aim aim;  // held turns and the stick

  // ---- Frame loop and effects (InGameLoop.cpp) ----------------------------
  // The per-frame handler.
  void loop();
  // The danger warning: a wave of 40 stars ahead of the head.
  void warning(double startPos) override;
  // Every 20 s: a random visible ball becomes special; glows age per frame.
  void addSBall();
  void createSpecialBall();
  void updateSB();
  // The full bar's dazzle and force-back, once per level.
  void dazzling() override;
  // The end-of-level clear-bombs, then the stage-complete window.
  void showClearBombs(double startPos) override;

  // ---- Scoring and level end (InGameScoring.cpp) --------------------------
  // A floating text at a point of the ball layer, fading as it rises.
  void showScoreAniText(const std::string& str, double posX, double posY) override;
  // The three windows; each does nothing while the window is open.
  void showPause();
  void showGameOver() override;
  void showGameComplete();

  // ---- Replays (InGameReplay.cpp) -----------------------------------------
  // What the current level needs to be played again; filled as it is played.
  const ReplayRecorder& recorder() const { return recorder_; }
  // Plays a recorded level from the start of the next step, at normal speed,
  // in place of the player: live input is held back, a press or a key ends
  // it, and nothing of it is saved. onEnd runs once it is over.
  void watchReplay(const Replay& r, std::function<void()> onEnd);
  // Ends the replay now and runs its onEnd. The screen's destruction ends
  // one without running it.
  void stopReplay();
  bool replaying() const { return replay_ != nullptr; }
  // The level's difficulty as the read-out and the result window name it
  // (empty on normal, which they leave as it always was).
  std::string difficultyCaption() const;
  // ---- Read-outs and the aim guide (InGameHud.cpp) -------------------------
  // Built with the screen's layers at the first level start.
  const ReadOuts& readOuts() const { return *readOuts_; }
  const AimGuide& aimGuide() const { return *aimGuide_; }
  void onRunResult(int size, bool isAuto, double x, double y) override;
  // Where a shot fired now would first touch the chain (the catch rule of
  // the flying-ball step); path gets the flight's steps up to there.
  std::optional<pf::Point> aimTarget(std::vector<pf::Point>* path = nullptr) const;

 private:
  // ---- Set-up and lifecycle ---------------------------------------------------
  // The window's back button: play on.
  void resume();
  // Loads the level's background, or shows the loaded one again.
  void createMapBG(int level);
  // The shooter and its container, once per run.
  void createShooter();
  // The seed of the current level's randomness (drawn from the run's at its start).
  std::uint64_t levelSeed = 0;

  // ---- Aiming, shots and controls ---------------------------------------------
  // Distance from the shooter's centre to the waiting ball, opposite the aim.
  static constexpr double shooterWaitBallR = 92;
  int indexInReadyColors = 0;  // the colour offered last, in readyColors
  // Turns the shooter and its balls toward the pointer.
  void onMouseMove();
  // A press on the play area: aims, and asks the shooter to fire.
  void onMouseDown();
  // A press on the swap spot: ready and waiting balls trade places.
  void exchangeBall();
  static bool hasItemInArray(const std::vector<int>& arr, int item);
  // One step of a caught ball's slide into its slot, and its end.
  void onUpdateInsetBall(const BallPtr& tar);
  void onCompleteInsetBall(const BallPtr& tar);
  // The ball's view lies inside the game area.
  bool isInStage(const Ball& obj) const;
  void removeFromFlyingBalls(const Ball* rb);
  // A pause discards the uncaught shot the loop handled last.
  void removeFlyBallForPause();
  // Turns the shooter and its balls to an angle in degrees.
  void aimAt(double deg);
  void onKeyDown(pf::Event& e);
  void onKeyUp(pf::Event& e);
  // The right button swaps the two balls, as a press on the shooter does.
  void onRightPress();
  void onPadAxis(pf::Event& e);
  // Once per frame of play: held keys and the stick turn the shooter.
  void stepKeyAim();
  // Up or Return: fires as a press on the play area does, without re-aiming.
  void fireFromKeys();
  // The window's nine buttons, for the keyboard's highlight.
  std::vector<pf::Button*> windowButtons() const;
  KeyNav winNav;  // the highlight over the window's buttons

  // ---- Frame loop, effects and the window -------------------------------------
  NumObj dazzlingTweenObj;  // what the dazzle's tween moves
  bool starsCreated = false;
  std::unique_ptr<pf::Timer> warningTimer;  // 41 ticks make one warning wave
  std::unique_ptr<pf::Timer> clearBombTimer;
  // The opening star train: made once, rolled along the track per level.
  void createStars();
  void rollStars(const TrackArray& pathPoints);
  void onRollStarsUpdate();
  void onRollStarsComplete();
  // The warning wave's stars, made once, and one tick of the wave.
  void createWarningStars();
  void playWarning();
  // The steps of the dazzle's tween.
  void onDazzlingUpdate();
  void onDazzlingComplete();
  // Removes burst clips that have reached their last frame.
  void tryRemoveEX();
  // The clear-bombs along the track, one a timer tick.
  void startBomb();
  void bombTimerHandler();
  // A floating text that has faded leaves its layer.
  static void onShowAniTextComplete(pf::Node* tar);
  // The window's nine buttons, told apart by the click's target.
  void winBtnHandler(pf::Event& e);
  void setBarPer(double per) override;

  // ---- Read-outs and the aim guide --------------------------------------------
  // A level's start: the read-outs placed and filled, the banner ready, the
  // shot chain reset.
  void startReadOuts();
  void updateHud();
  // The banner's look at a point of the star roll (0 to 1).
  void updateLevelBanner(double progress);
  // The score the read-out shows: the running total with this level's points.
  int hudScore() const;
  void updateAimGuide();

  static LevelPlayer& levelPlayer();
  // The steps of createGame, in order.
  void resetLevelState(int level, const LevelRecord& rec);  // a fresh state and empty lists for a new level
  void createLayers();                         // once: ball, glow and text layers and the controls
  void placeOverlays(const LevelRecord& rec);  // the level's overlay pictures over the background
  void placeShooterAndVortex(const LevelRecord& rec, const TrackArray& track);
  void subscribePointer();                         // aim on every move, fire on a press of the play area
  void startLevelTimers(const TrackArray& track);  // special-ball period and the opening star train
  void traceLevelStart(int level) const;
  void subscribeWindowButtons();
  void attachLoop();
  void detachLoop();
  // Leaves the level for the main menu; the stage selector shown or not.
  void backToMenu(bool withSelector);
  // Stops the timers and clips of a level left's warning wave and clear-bombs
  // (their counters go with its state).
  void stopLevelEffects();
  // A ball of a colour the shooter may offer (the chain's, else the level's).
  BallPtr drawReadyColorBall();
  std::vector<int> offerColors() const;
  // Cancels the insertion of a caught ball that is dropped.
  void dropInsertion(const BallPtr& b);
  void placeAtShooter(const BallPtr& b) const;
  // What the read-out must keep clear of in this level.
  ReadOuts::Clearance hudClearance() const;
  // The index of the current track's last point (0 on none).
  double trackLastIndex() const;
  std::unique_ptr<ReadOuts> readOuts_;
  std::unique_ptr<AimGuide> aimGuide_;

  void listenToControls();
  void stopListeningToControls();
  pf::ListenerId loopId_ = 0;
  std::vector<std::pair<std::string, pf::ListenerId>> controlIds_;
  pf::ListenerId deactivateId_ = 0;
  pf::ListenerId anyPressId_ = 0;
  pf::ListenerId mouseMoveId_ = 0;
  pf::ListenerId mouseDownId_ = 0;
  std::uint64_t addSBallId_ = 0;
  std::uint64_t playWarningId_ = 0;
  std::uint64_t bombTickId_ = 0;
  pf::TweenId starTween_ = 0;
  TrackArrayPtr starTrack_;    // the track the stars roll on
  bool levelSetUp_ = false;    // a level is set up (not refused, not torn down)
  pf::Subscription levelDue_;  // a chosen level that starts soon
  int framesToLevel_ = 0;
  pf::TweenId dazzlingTween_ = 0;

  // Replays.
  struct Playback {
    Replay file;
    std::function<void()> onEnd;
    bool started = false;
    bool delivering = false;  // its own events are on their way to the game
    size_t next = 0;          // the next event of the file
    bool ended = false;       // the level is over; the result shows
    std::uint64_t endedAt = 0;
    int savedTotal = 0;  // the player's running total, given back afterwards
    pf::ListenerId keyId = 0;
  };
  std::unique_ptr<Playback> replay_;
  // While a replay delivers a press or a move: its point in field units,
  // which the aim takes as it stands (no round trip through this screen).
  std::optional<pf::Point> replayFieldPoint_;
  // Takes the replay out of play and undoes its input and advertisement hooks.
  std::unique_ptr<Playback> releaseReplayHooks();
  pf::NodePtr replayBadge_;  // "REPLAY", top centre, while one plays
  void showReplayBadge(bool on);
  ReplayRecorder recorder_;
  bool runSeedUsed_ = false;       // a level has been played from the run's own seed
  std::string nextDaily_, daily_;  // the challenge's day asked for, and the one played
  std::uint64_t nextDailySeed_ = 0;
  void startRecording(int level);
  void recordInput(const pf::ScriptEvent& e);
  // A level that ends while a replay plays.
  void replayLevelEnded(bool won);
  void replayStep();
  bool replayLetsThrough(const pf::ScriptEvent& e);
  // Whether an event is game input a replay keeps and plays.
  static bool steersLevel(const pf::ScriptEvent& e);
};

}  // namespace mv
