// One step of the chain manager: a full 130-ball chain in play with gaps
// (two pulling back by magnetism, two standing) and the fast roll-in.
#include <benchmark/benchmark.h>

#include "fixtures/ChainFixture.h"

namespace {

using mv::test::ChainWorld;

// Steps timed between two resets of the chain.
constexpr int kSteps = 64;

class QuietScreen : public mv::InGameBase {
 public:
  QuietScreen() { state.gameIsOver = false; }
  void showGameOver() override {}
  void warning(double) override {}
  void showClearBombs(double) override {}
  void showScoreAniText(const std::string&, double, double) override {}
  void setBarPer(double) override {}
  void dazzling() override {}
  void updateUseAbleColorArrByArray(const mv::BallList&) override {}
  void updateReadyball() override {}
  void playChainSound(const std::string&) override {}
  void stopChainSound(const std::string&) override {}
};

struct Snapshot {
  std::vector<mv::test::Laid> laid;
};

// 130 balls from 6600 back, a 30-unit gap after balls 25, 55, 85 and 115;
// the first two gaps have the same colour on both sides.
Snapshot playChain() {
  Snapshot s;
  double pos = 6600;
  for (int i = 0; i < 130; ++i) {
    int color = 1 + i % 4;
    if (i == 26 || i == 56) color = 1 + (i - 1) % 4;
    s.laid.push_back({color, pos});
    pos -= 50;
    if (i == 25 || i == 55 || i == 85 || i == 115) pos -= 30;
  }
  return s;
}

Snapshot rollInChain() {
  Snapshot s;
  for (int i = 0; i < 130; ++i) s.laid.push_back({1 + i % 4, -50.0 * i});
  return s;
}

void runSteps(benchmark::State& state, const Snapshot& snap, bool inPlay) {
  ChainWorld w(10000);
  QuietScreen screen;
  w.lay(snap.laid);
  const mv::BallList balls = *w.balls;
  std::unique_ptr<mv::Manager> mgr;
  for (auto _ : state) {
    state.PauseTiming();
    // The same balls every round (as in play, they stay warm); only their
    // chain state is put back.
    *w.balls = balls;
    for (size_t i = 0; i < balls.size(); ++i) {
      balls[i]->goBackSpeed = 0;
      balls[i]->shouldPlaySnd = false;
      balls[i]->setPos(snap.laid[i].pos);
    }
    mgr = std::make_unique<mv::Manager>(w.balls, w.level);
    mv::Manager& m = *mgr;
    m.ig = &screen;
    screen.state.rollingSoundStopped = inPlay;
    if (inPlay) {
      w.level.rollToPos = 0;
      m.currentSpeed = m.moveSpeed;
    } else {
      w.level.rollToPos = 900;
    }
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) m.update();
    benchmark::DoNotOptimize(w.balls->front()->getPos());
  }
  mgr.reset();
  state.counters["step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChainStepInPlay(benchmark::State& state) { runSteps(state, playChain(), true); }
void BM_ChainStepRollIn(benchmark::State& state) { runSteps(state, rollInChain(), false); }

BENCHMARK(BM_ChainStepInPlay);
BENCHMARK(BM_ChainStepRollIn);

}  // namespace
