// The play screen built headless on the iPhone5 profile: the flying-ball
// step against a full chain, and whole frames of level 1 (the frame loop and
// the drawing of the whole stage) with SDL's software renderer at 1136x640.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <functional>
#include <cstdio>

#include "app/Assets.h"
#include "app/Game.h"
#include "app/Orv.h"
#include "balls/Ball.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "level/Map.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/SpriteSheet.h"
#include "platform/Store.h"
#include "platform/Tween.h"
#include "play/AutoPlay.h"
#include "play/InGame.h"
#include "ui/PopWin.h"
#include "ui/Welcome.h"

namespace {

constexpr int kScreenW = 1136;
constexpr int kScreenH = 640;
constexpr int kLevel = 1;
// Flying-ball steps timed between two checks of the shots.
constexpr int kFlightSteps = 64;
constexpr int kFlyingBalls = 5;

// The menu and the play screen on the stage, with a store in a fresh folder.
class World {
 public:
  World() {
    mv::Orv::getDeviceType(kScreenW, kScreenH);
    if (!mv::Orv::loadAtlases()) pf::log("bench: the atlases did not load");
    dir_ = std::filesystem::temp_directory_path() / ("mv-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    mv::InGameBase::so = pf::Store::openIn(dir_.string(), mv::Game::storeName);
    mv::InGameBase::so->set("levelClearedNum", std::int64_t{0});
    mv::InGameBase::so->set("sfxIsOn", true);
    mv::InGameBase::so->set("bgmIsOn", true);
    welcome = std::make_shared<mv::Welcome>();
    welcome->visible = false;
    pf::stage().addChild(welcome);
    ig = std::make_shared<mv::InGame>();
    ig->welcome = welcome.get();
    pf::stage().addChild(ig);
  }
  ~World() {
    mv::AutoPlay::detach(*ig);
    ig->removeGame();
    ig->removeFromParent();
    welcome->removeFromParent();
    ig.reset();
    welcome.reset();
    pf::Tweens::clear();
    mv::InGameBase::so.reset();
    std::filesystem::remove_all(dir_);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Starts the level and runs frames until the chain has rolled in; false
  // if it never did.
  bool startRolledIn() {
    // As the window's replay button does: the old level goes first.
    ig->removeGame();
    ig->createGame(kLevel);
    ig->show();
    for (int i = 0; i < 5000 && !ig->rollingSoundStoped; ++i) pf::stepFrame();
    return ig->rollingSoundStoped && !ig->gameIsOver;
  }
  // The level is over or its window is up: nothing is in play any more.
  bool playOver() const { return ig->gameIsOver || (ig->popWin && ig->popWin->visible) || !ig->visible; }

  std::shared_ptr<mv::Welcome> welcome;
  std::shared_ptr<mv::InGame> ig;

 private:
  std::filesystem::path dir_;
};

// A software renderer drawing into a 1136x640 surface, as the headless app does.
class SoftwareTarget {
 public:
  SoftwareTarget() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, 32, SDL_PIXELFORMAT_RGBA32);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (renderer_) pf::noteRendererCreated(renderer_);
  }
  ~SoftwareTarget() {
    if (renderer_) {
      pf::noteRendererDestroyed(renderer_);
      SDL_DestroyRenderer(renderer_);
    }
    if (surface_) SDL_FreeSurface(surface_);
  }
  SoftwareTarget(const SoftwareTarget&) = delete;
  SoftwareTarget& operator=(const SoftwareTarget&) = delete;
  bool ok() const { return renderer_ != nullptr; }

  // The stage drawn once, as the app's run loop draws it; the draw calls made.
  int draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    // The stage frame is the screen itself: one unit a pixel.
    pf::stage().render(ctx, pf::Affine{}, 1.0);
    return ctx.drawCalls;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

World* gWorld = nullptr;

World& world() {
  if (!gWorld) gWorld = new World;
  return *gWorld;
}


// Five spots in the play area that no chain ball touches but that lie as
// close to the chain as possible, so that each step runs the box test on
// every chain ball and the distance on the nearest ones.
std::vector<pf::Point> spotsNearTheChain(const mv::BallList& chain) {
  struct Spot {
    pf::Point p;
    double clearance;
  };
  std::vector<Spot> spots;
  const double w = mv::Orv::gameWidth, h = mv::Orv::gameHeight;
  for (double y = 20; y < h - 20; y += 37) {
    for (double x = 20; x < w - 20; x += 41) {
      double nearest = std::numeric_limits<double>::max();
      for (const auto& b : chain) nearest = std::min(nearest, std::hypot(b->x() - x, b->y() - y));
      if (nearest > mv::Map::ballWidth + 2) spots.push_back({{x, y}, nearest});
    }
  }
  std::sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.clearance < b.clearance; });
  std::vector<pf::Point> out;
  for (const Spot& s : spots) {
    // Spread them out: no two spots share a neighbourhood.
    bool far = std::all_of(out.begin(), out.end(),
                           [&](const pf::Point& o) { return std::hypot(o.x - s.p.x, o.y - s.p.y) > 150; });
    if (far) out.push_back(s.p);
    if (out.size() == kFlyingBalls) break;
  }
  return out;
}

// The flying-ball step with five shots in the air against the full chain,
// just after the roll-in. The shots hang still (no velocity), so that every
// step does the same work: none is caught and none leaves the screen.
void BM_FlightStep(benchmark::State& state) {
  World& w = world();
  if (!w.startRolledIn()) {
    state.SkipWithError("the level did not roll in");
    return;
  }
  mv::InGame& ig = *w.ig;
  ig.onDeactivate();  // the frame loop stays out: only the flight step runs
  const std::vector<pf::Point> spots = spotsNearTheChain(*ig.ballsArr);
  if (spots.size() < kFlyingBalls) {
    state.SkipWithError("no free spots near the chain");
    return;
  }
  for (const pf::Point& p : spots) {
    mv::BallPtr b = mv::Pool::takeABall(1);
    b->view->x = p.x;
    b->view->y = p.y;
    b->spx = 0;
    b->spy = 0;
    ig.tileBalls->addChild(b->view);
    ig.flyingBallsArr.push_back(b);
  }
  for (auto _ : state) {
    for (int i = 0; i < kFlightSteps; ++i) ig.updateFlyingBalls();
    benchmark::DoNotOptimize(ig.flyingBallsArr.data());
  }
  bool caught = std::any_of(ig.flyingBallsArr.begin(), ig.flyingBallsArr.end(),
                            [](const mv::BallPtr& b) { return b->isCatched; });
  if (caught) state.SkipWithError("a shot was caught: the step did other work");
  state.counters["chain"] = static_cast<double>(ig.ballsArr->size());
  state.counters["flying"] = static_cast<double>(ig.flyingBallsArr.size());
  state.counters["step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFlightSteps,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (const auto& b : ig.flyingBallsArr) b->removeFromParent();
  ig.flyingBallsArr.clear();
  ig.flyingBall.reset();
  ig.onActivate();
}
BENCHMARK(BM_FlightStep);

// Whole frames of level 1 in play: the frame (timers, tweens, the frame loop
// with both layers gathered) and the drawing of the whole stage. With the
// bot on, shots fly, slide in and runs burst as in a real game. A level that
// ends is started again outside the timing.
void runFrames(benchmark::State& state, bool bot) {
  World& w = world();
  SoftwareTarget target;
  if (!target.ok()) {
    state.SkipWithError("no software renderer");
    return;
  }
  if (!w.startRolledIn()) {
    state.SkipWithError("the level did not roll in");
    return;
  }
  if (bot) mv::AutoPlay::attach(*w.ig);
  // The first drawing uploads every texture; that is start-up, not a frame.
  target.draw();
  long calls = 0, maxCalls = 0, restarts = 0;
  for (auto _ : state) {
    pf::stepFrame();
    const int c = target.draw();
    calls += c;
    maxCalls = std::max<long>(maxCalls, c);
    if (w.playOver()) {
      state.PauseTiming();
      ++restarts;
      w.startRolledIn();
      target.draw();
      state.ResumeTiming();
    }
  }
  if (bot) mv::AutoPlay::detach(*w.ig);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["drawCalls"] = static_cast<double>(calls) / n;
  state.counters["maxDrawCalls"] = static_cast<double>(maxCalls);
  state.counters["sprites"] = static_cast<double>(w.ig->layer ? w.ig->layer->spriteCount() : 0);
  state.counters["restarts"] = static_cast<double>(restarts);
}

void BM_FrameLevel1(benchmark::State& state) { runFrames(state, false); }
void BM_FrameLevel1Bot(benchmark::State& state) { runFrames(state, true); }
BENCHMARK(BM_FrameLevel1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLevel1Bot)->Unit(benchmark::kMicrosecond);

// Runs n whole frames untimed, for a profiler (valgrind --tool=callgrind
// --toggle-collect='*profileFrames*' counts only these).
[[gnu::noinline]] void profileFrames(World& w, SoftwareTarget& target, int n) {
  for (int i = 0; i < n; ++i) {
    pf::stepFrame();
    target.draw();
  }
}

void census(World& w) {
    std::function<void(const pf::SLNode&, int, double, std::string)> walk;
    walk = [&](const pf::SLNode& n, int depth, double a, std::string path) {
      if (!n.visible || !(a * n.alpha > 0)) return;
      if (auto* g = dynamic_cast<const pf::SLGroup*>(&n)) {
        size_t vis = 0;
        for (auto& c : g->children()) vis += c->visible && c->alpha > 0;
        std::fprintf(stderr, "%*sgroup %s children=%zu visible=%zu\n", depth * 2, "", path.c_str(), g->numChildren(), vis);
        int i = 0;
        for (auto& c : g->children()) walk(*c, depth + 1, a * n.alpha, path + "/" + std::to_string(i++));
      }
    };
    walk(w.ig->layer->root(), 0, 1, "ball");
    walk(w.ig->shineLayer->root(), 0, 1, "shine");
    std::fprintf(stderr, "sprites %zu %zu\n", w.ig->layer->spriteCount(), w.ig->shineLayer->spriteCount());
  }

int profile(int frames, bool bot) {
  World& w = world();
  SoftwareTarget target;
  if (!target.ok() || !w.startRolledIn()) return 1;
  if (bot) mv::AutoPlay::attach(*w.ig);
  target.draw();
  census(w);
  profileFrames(w, target, frames);
  census(w);
  w.startRolledIn();
  target.draw();
  census(w);
  profileFrames(w, target, frames);
  census(w);
  if (bot) mv::AutoPlay::detach(*w.ig);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pf::options().headless = true;
  pf::options().fast = true;
  pf::options().seed = 1;
  pf::options().screenW = kScreenW;
  pf::options().screenH = kScreenH;
  pf::initHeadlessServices();
  mv::Assets::setRoot(pf::dataPath());
  pf::stage().frameWidth = kScreenW;
  pf::stage().frameHeight = kScreenH;
  // --profile-frames N [--bot]: N frames untimed for a profiler, no benchmarks.
  if (argc >= 3 && std::string(argv[1]) == "--profile-frames") {
    const int rc = profile(std::atoi(argv[2]), argc >= 4 && std::string(argv[3]) == "--bot");
    delete gWorld;
    return rc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gWorld;
  return 0;
}
