// chain N --frames F [--seed S] [--every K] [--difficulty D]: lays level N's chain as the
// play screen does and steps the chain manager without shots, printing where
// the chain is, its danger level and speed, and whether the level is lost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "balls/Ball.h"
#include "balls/InGameBase.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "core/DeviceProfile.h"
#include "core/Difficulty.h"
#include "level/Map.h"
#include "platform/Clock.h"
#include "platform/Options.h"
#include "platform/SpriteSheet.h"
#include "play/InGame.h"
#include "tools/ToolCommand.h"

namespace mv::tool {

namespace {

// The play screen's side of the chain, reduced to what the tool reports.
class ToolScreen : public InGameBase {
 public:
  // run and report both read this flag, so it has to start as false; once it turns true, run
  // prints the loss.
  ToolScreen() { state.gameIsOver = false; }
  // Set by showGameOver and polled by run, whose frame loop ends on it even when frames are left.
  bool gameOverShown = false;
  void showGameOver() override { gameOverShown = true; }
  void warning(double) override {}
  void showClearBombs(double) override {}
  void showScoreAniText(const std::string&, double, double) override {}
  void setBarPer(double) override {}
  void dazzling() override {}
  void updateUseAbleColorArrByArray(const BallList&) override {}
  void updateReadyball() override {}
  void playChainSound(const std::string&) override {}
  void stopChainSound(const std::string&) override {}
};

// Succeeds only when the whole string is a number: "12" passes, while "12x" and "" fail. out is
// written even on failure, so callers test the result first.
bool parseInt(const char* s, long& out) {
  char* end = nullptr;
  out = std::strtol(s, &end, 10);
  return end && !*end && end != s;
}

int usage() {
  std::fprintf(stderr,
               "usage: marble-vortex-tool chain N --frames F [--seed S] [--every K] [--difficulty D]\n");
  return 2;
}

// The chain as the play screen lays it.
void layChain(const LevelRecord& rec, Pool& pool, BallList& balls) {
  // The colours are drawn up front for the whole chain, and the loop below indexes them by ball
  // number up to totalNum.
  const std::vector<int> colors = InGame::drawChainColors(rec.colorIds, rec.totalNum, rec.colorJL);
  for (int i = 0; i < rec.totalNum; ++i) {
    BallPtr b = pool.takeABall(colors[static_cast<size_t>(i)]);
    // Ball 0 sits at position 0 and ball i lies i spacings behind it at a negative position, so
    // the front of the list is the head of the chain.
    b->setPos(-Ball::idInWidReal * static_cast<double>(i));
    b->addedtoParent = true;
    balls.push_back(b);
  }
}

void report(long frame, const Manager& m, const ToolScreen& screen) {
  // The emptiness test must come first, because front() and back() are undefined on an empty list.
  const BallList& arr = *m.chainBalls;
  if (arr.empty()) {
    std::printf("frame %6ld  chain empty\n", frame);
    return;
  }
  std::printf("frame %6ld  head %9.2f  tail %9.2f  crisis %d  currentSpeed %7.4f  lost %s\n", frame,
              arr.front()->getPos(), arr.back()->getPos(), m.crisis, m.currentSpeed,
              screen.state.gameIsOver ? "yes" : "no");
}

// Returns 2 for bad arguments, 1 for a level that cannot be simulated, and 0 once the frames have
// run, even if the level was lost.
int run(int argc, char** argv) {
  if (argc < 2) return usage();
  // A frames value of -1 means not given; option values below zero are refused, so the later test
  // catches just the missing option. With every at 0, only the final state is reported.
  long level = 0, frames = -1, seed = 1, every = 0;
  if (!parseInt(argv[1], level) || level < 1 || level > 25) {
    std::fprintf(stderr, "chain: level must be 1 to 25, not '%s'\n", argv[1]);
    return 2;
  }
  Difficulty difficulty = Difficulty::Normal;
  for (int i = 2; i < argc; i += 2) {  // an option and its value
    if (!std::strcmp(argv[i], "--difficulty")) {
      const auto d = i + 1 < argc ? parseDifficulty(argv[i + 1]) : std::nullopt;
      if (!d) {
        std::fprintf(stderr, "chain: --difficulty needs relaxed, normal or hard\n");
        return usage();
      }
      difficulty = *d;
      continue;
    }
    long* target = nullptr;
    if (!std::strcmp(argv[i], "--frames"))
      target = &frames;
    else if (!std::strcmp(argv[i], "--seed"))
      target = &seed;
    else if (!std::strcmp(argv[i], "--every"))
      target = &every;
    // The order of these tests matters: target is null for an unknown option, and *target may be
    // compared only after parseInt has filled it.
    if (!target || i + 1 >= argc || !parseInt(argv[i + 1], *target) || *target < 0) {
      std::fprintf(stderr, "chain: bad or missing value for '%s'\n", argv[i]);
      return usage();
    }
  }
  if (frames < 0) return usage();

  // Seeding comes before any ball is laid, so that draws from this generator start from the same
  // state for the same --seed.
  pf::seedRandom(static_cast<std::uint64_t>(seed));
  DeviceProfile::device = "iPhone4";
  if (!DeviceProfile::loadAtlases())
    std::fprintf(stderr, "chain: atlases missing; the chain is simulated without art\n");
  // The balls' shadows and dazzles in groups of their own, as on the play screen.
  Pool pool;
  pool.shadowGroup = std::make_shared<pf::SLGroup>();
  pool.dazzlingGroup = std::make_shared<pf::SLGroup>();

  const LevelRecord* rec = Map::getLevelMap(static_cast<int>(level));
  if (!rec || rec->colorIds.empty()) {
    std::fprintf(stderr, "chain: level %ld has no record or no colours\n", level);
    return 1;
  }
  CurrentLevel current;
  current.number = static_cast<int>(level);
  current.track = Map::levelTrack(static_cast<int>(level));
  current.rollToPos = rec->rollTo;
  current.totalBallNum = rec->totalNum;
  current.difficulty = difficulty;
  pool.level = &current;
  // The size also divides the percentage printed at the end of the roll-in, so a track without
  // points is refused here.
  const size_t points = current.track->size();
  if (points == 0) {
    std::fprintf(stderr, "chain: level %ld has an empty track\n", level);
    return 1;
  }

  // The list is shared with the manager, so run sees the chain as the manager changes it.
  auto balls = std::make_shared<BallList>();
  layChain(*rec, pool, *balls);
  ToolScreen screen;
  Manager mgr(balls, current);
  // Set before the first update, since the loop learns of the game's end through this screen. The
  // screen is declared before the manager and so outlives it.
  mgr.ig = &screen;
  std::printf("level %ld: %zu track points, rollTo %g, %d balls, seed %ld\n", level, points,
              current.rollToPos, rec->totalNum, seed);

  // These latches make each of the three events print once, although its condition stays true in
  // later frames.
  bool rolledIn = false, lost = false, braking = false;
  long frame = 0;
  for (frame = 1; frame <= frames && !screen.gameOverShown; ++frame) {
    pf::stepFrame();  // the tween clock (crisis speed) runs before the loop, as in play
    mgr.update();
    if (!braking && mgr.first && mgr.first->getPos() > current.rollToPos) {
      braking = true;
      std::printf("frame %6ld  head passed rollTo at %.2f, speed %.2f: braking\n", frame, mgr.first->getPos(),
                  mgr.currentSpeed);
    }
    if (!rolledIn && screen.state.rollingSoundStopped) {
      rolledIn = true;
      std::printf("frame %6ld  roll-in ended, head at %.2f (%.0f%% of the track)\n", frame,
                  balls->front()->getPos(), 100 * balls->front()->getPos() / static_cast<double>(points));
    }
    if (!lost && screen.state.gameIsOver) {
      lost = true;
      std::printf("frame %6ld  the head reached the vortex: level lost\n", frame);
    }
    if (screen.gameOverShown)
      std::printf("frame %6ld  the tail reached the vortex: game over window\n", frame);
    if (every > 0 && frame % every == 0) report(frame, mgr, screen);
  }
  // The loop leaves frame one past the last step, both at the limit and after game over: with 100
  // frames it ends at 101 and is set back to 100.
  --frame;
  // Skips a repeated line: with --every 30 and 100 frames, frame 100 is still printed here, while
  // with --every 50 the loop has already printed it.
  if (every == 0 || frame % every != 0) report(frame, mgr, screen);
  return 0;
}

// The argument text repeats the one in usage(), so a new option has to be added in both places.
Registrar reg({"chain",
               "N --frames F [--seed S] [--every K] [--difficulty D]  step level N's chain without shots",
               run});

}  // namespace
}  // namespace mv::tool
