// The play screen: one level of the game, set up on a screen that is made
// once and reused for every level. Split by concern over InGame.cpp (set-up
// and lifecycle), InGameShooting.cpp (aiming, shots, insertion slides),
// InGameLoop.cpp (the frame loop, warnings, special balls, end sequence),
// InGameScoring.cpp (floating texts, the windows and their buttons, progress)
// and InGameReplay.cpp (recording each level, playing a replay back).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "balls/InGameBase.h"
#include "level/TrackPoint.h"
#include "platform/Display.h"
#include "platform/SpriteSheet.h"
#include "platform/Timer.h"
#include "platform/Tween.h"
#include "play/Replay.h"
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
  // Distance from the shooter's centre to the waiting ball, opposite the aim.
  static constexpr double shooterWaitBallR = 92;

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
  std::unique_ptr<Manager> mgr;
  std::shared_ptr<BallList> chainBalls;  // shared with mgr, head first
  BallPtr readyForShootBall;
  BallPtr readyWaitBall;
  std::vector<int> readyColors;
  int indexInReadyColors = 0;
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

  // ---- Level state --------------------------------------------------------
  int currentLevel = 1;
  bool paused = false;
  bool appActive = true;  // the application is active
  bool starsAreRolling = true;
  bool dazzlinged = false;
  int t = 0;
  int yourTime = 0;
  // Copied from the level record at each start and read by nothing: special
  // balls are not capped (kept so the level record's field has its reader).
  int maxSpecialNum = 0;

  // ---- Special balls and effects -----------------------------------------
  std::unique_ptr<pf::Timer> sTimer;
  std::vector<std::shared_ptr<Shine>> shines;
  std::vector<std::shared_ptr<pf::SLSprite>> dazzledBalls;
  struct NumObj {
    double num = 0;
  };
  NumObj dazzlingTweenObj;
  std::vector<pf::SLClipPtr> starClips;
  struct PosObj {
    double pos = 0;
  };
  PosObj starObj;
  bool starsCreated = false;
  std::vector<pf::SLClipPtr> warningStars;
  std::unique_ptr<pf::Timer> warningTimer;
  int currentWarningID = 0;
  bool canDoWarning = true;
  std::vector<pf::SLClipPtr> clearBombClips;
  std::unique_ptr<pf::Timer> clearBombTimer;
  int currentBombID = 0;
  bool clearBombsShowed = false;

  // ---- Scores (the level counters live in InGameBase) ---------------------
  int totalScore = 0;
  int coins = 0;

  // ---- What the player reads on the screen (InGameHud.cpp) ----------------
  pf::NodePtr infoLayer;  // the score read-out and the level banner, under the window
  pf::NodePtr hudLayer;   // score and level, in a corner free of track
  std::shared_ptr<pf::Shape> hudPlate;
  std::shared_ptr<pf::TextField> hudLevelText, hudScoreText;
  int hudCorner = -1;       // index into hudCorners()
  int hudCovered = -1;      // track points (or the shooter) under it: 0 when clear
  pf::NodePtr levelBanner;  // "LEVEL N" during the star roll
  std::shared_ptr<pf::TextField> levelBannerText;
  pf::NodePtr aimGuideLayer;  // dotted line of the aim, in the shooter's container
  std::vector<std::shared_ptr<pf::Shape>> aimDots;
  std::vector<pf::Point> aimPath;                     // the guide's flight steps, reused every frame
  int shotStreak = 0;                                 // shots in a row that each removed a run
  std::vector<std::weak_ptr<pf::Node>> liveCallouts;  // callouts still on the screen
  std::shared_ptr<FirstHint> firstHint;               // aim, fire and swap, on the first game

  // ---- Set-up and lifecycle (InGame.cpp) ----------------------------------
  // Sets up and starts a level (1..25); a level without a track is refused.
  void createGame(int level);
  // Visible, with the frame loop attached.
  void show();
  // Invisible, with the frame loop detached.
  void hide();
  // Tears the current level down; the screen's parts stay for the next one.
  void removeGame();
  // Freezes the level: tweens, the loop's work and the special-ball timer.
  void pause();
  // The window's back button: play on.
  void resume();
  // Re-attaches the frame loop (once a level is set up).
  void onActivate();
  // Detaches the frame loop.
  void onDeactivate();
  // Loads the level's background, or shows the loaded one again.
  void createMapBG(int level);
  // The shooter and its container, once per run.
  void createShooter();
  // colorJL below 0: the level's own (the chance that a ball keeps its
  // predecessor's colour without a fresh draw).
  // The chain's colours in order: a ball keeps its predecessor's colour with
  // chance colorJL, at most six in a row without a fresh draw.
  static std::vector<int> drawChainColors(const std::vector<int>& arr, int amount, double colorJL);
  void createBalls(const std::vector<int>& arr, int amount = 120, double colorJL = -1);
  // The frame loop is attached to the stage.
  bool loopAttached() const { return loopId_ != 0; }

  // ---- Aiming and shooting (InGameShooting.cpp) ---------------------------
  // Turns the shooter and its balls toward the pointer.
  void onMouseMove();
  // A press on the play area: aims, and asks the shooter to fire.
  void onMouseDown();
  // The shooter's "shootaball": the ready ball flies.
  void onShoot();
  // A press on the swap spot: ready and waiting balls trade places.
  void exchangeBall();
  // Moves the waiting ball up and draws a new waiting ball.
  void readyBall();
  // Replaces the ready ball if its colour has left the chain.
  void updateReadyball() override;
  // readyColors: the distinct colours of arr, in order of first occurrence.
  void updateUseAbleColorArrByArray(const BallList& arr) override;
  static bool hasItemInArray(const std::vector<int>& arr, int item);
  // One step of a caught ball's slide into its slot, and its end.
  void onUpdateInsetBall(const BallPtr& tar);
  void onCompleteInsetBall(const BallPtr& tar);
  // The ball's view lies inside the game area.
  bool isInStage(const Ball& obj) const;
  // Drops every shot that has left the game area.
  void tryRemoveOutStageBalls();
  void removeFromFlyingBalls(const Ball* rb);
  // A pause discards the uncaught shot the loop handled last.
  void removeFlyBallForPause();
  // The flying-ball step of the frame loop.
  void updateFlyingBalls();
  // The aim in radians (the shooter's rotation converted).
  double theta() const;

  // ---- Keys, right button and pad (InGameControls.cpp) ---------------------
  // Held Left or Right turn the shooter this much per frame (180 degrees a
  // second); with Shift a tenth of it.
  static constexpr double keyTurnPerFrame = 3;
  static constexpr double slowTurnFactor = 0.1;
  // The stick aims once it is pushed this far from its centre.
  static constexpr double stickDeadZone = 0.35;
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
  bool turningLeft = false, turningRight = false, slowTurning = false;
  double stickX = 0, stickY = 0;
  KeyNav winNav;  // the highlight over the window's buttons

  // ---- Frame loop and effects (InGameLoop.cpp) ----------------------------
  // The per-frame handler.
  void loop();
  // The opening star train: made once, rolled along the track per level.
  void createStars();
  void rollStars(const TrackArray& pathPoints);
  void onRollStarsUpdate();
  void onRollStarsComplete();
  // The danger warning: a wave of 40 stars ahead of the head.
  void createWarningStars();
  void warning(double startPos) override;
  void playWarning();
  // Every 20 s: a random visible ball becomes special; glows age per frame.
  void addSBall();
  void createSpecialBall();
  void updateSB();
  // The full bar's dazzle and force-back, once per level.
  void dazzling() override;
  void onDazzlingUpdate();
  void onDazzlingComplete();
  // Removes burst clips that have reached their last frame.
  void tryRemoveEX();
  // The end-of-level clear-bombs, then the stage-complete window.
  void showClearBombs(double startPos) override;
  void startBomb();
  void bombTimerHandler();

  // ---- Scoring and level end (InGameScoring.cpp) --------------------------
  // A floating text at a point of the ball layer, fading as it rises.
  void showScoreAniText(const std::string& str, double posX, double posY) override;
  static void onShowAniTextComplete(pf::Node* tar);
  // The three windows; each does nothing while the window is open.
  void showPause();
  void showGameOver() override;
  void showGameComplete();
  // The window's nine buttons, told apart by the click's target.
  void winBtnHandler(pf::Event& e);
  void setBarPer(double per) override;

  // ---- Replays (InGameReplay.cpp) -----------------------------------------
  // The seed of the current level's randomness (drawn from the run's at its start).
  std::uint64_t levelSeed = 0;
  // What the current level needs to be played again; filled as it is played.
  Replay recording;
  // Plays a recorded level from the start of the next step, at normal speed,
  // in place of the player: live input is held back, a press or a key ends
  // it, and nothing of it is saved. onEnd runs once it is over.
  void watchReplay(const Replay& r, std::function<void()> onEnd);
  // Ends the replay now and runs its onEnd.
  void stopReplay();
  bool replaying() const { return replay_ != nullptr; }
  // ---- Read-outs, callouts and the aim guide (InGameHud.cpp) --------------
  void createHud();
  // A level's start: the read-out placed and filled, the banner ready, the
  // shot chain reset.
  void startReadOuts();
  // Puts the read-out into the first corner that no track point and not the
  // shooter lies under (the least covered one if none is free).
  void placeHud();
  void updateHud();
  // The banner's look at a point of the star roll (0 to 1).
  void updateLevelBanner(double progress);
  // The score the read-out shows: the running total with this level's points.
  int hudScore() const;
  // A place for the read-out in game-area units; oneLine: level and score
  // side by side on a short plate.
  struct HudSpot {
    pf::Rect box;
    bool oneLine = false;
  };
  // The read-out's candidate places, in order of preference.
  std::vector<HudSpot> hudCorners() const;
  // Track points whose ball would overlap box (game-area units).
  static int trackPointsUnder(const pf::Rect& box, const TrackArray& track, double layerScale);
  // A top-left corner in ball-layer units moved so that a w x h text, and
  // the rise above it, stays inside the screen.
  static pf::Point clampToScreen(double x, double y, double w, double h, double rise);
  void onRunResult(int size, bool isAuto, double x, double y) override;
  void showCallout(const std::string& str, int n, double x, double y, unsigned rgb);
  void createAimGuide();
  // Where a shot fired now would first touch the chain (the catch rule of
  // the flying-ball step); path gets the flight's steps up to there.
  std::optional<pf::Point> aimTarget(std::vector<pf::Point>* path = nullptr) const;
  void updateAimGuide();

 private:
  static LevelPlayer& levelPlayer();
  // The steps of createGame, in order.
  void resetLevelState(int level, const LevelRecord& rec);  // counters, flags and lists of a new level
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
  // Stops the warning wave and the clear-bomb sequence of a level left.
  void stopLevelEffects();
  // A ball of a colour the shooter may offer (the chain's, else the level's).
  BallPtr drawReadyColorBall();
  std::vector<int> offerColors() const;
  // Cancels the insertion of a caught ball that is dropped.
  void dropInsertion(const BallPtr& b);
  void placeAtShooter(const BallPtr& b) const;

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
  TrackArrayPtr starTrack_;  // the track the stars roll on
  bool levelSetUp_ = false;  // a level is set up (not refused, not torn down)
  bool rollInTraced_ = false;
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
  pf::NodePtr replayBadge_;  // "REPLAY", top centre, while one plays
  void showReplayBadge(bool on);
  bool recording_ = false;
  std::uint64_t levelBase_ = 0;  // the clock's frame when the level was set up
  bool runSeedUsed_ = false;     // a level has been played from the run's own seed
  void startRecording(int level);
  void recordInput(const pf::ScriptEvent& e);
  // A level that ends: saves a new best's replay, or ends a replay that plays.
  void saveBestReplay();
  void replayLevelEnded(bool won);
  void replayStep();
  bool replayLetsThrough(const pf::ScriptEvent& e);
};

}  // namespace mv
