// The play screen built headless on the iPhone5 profile: the flying-ball
// step against a full chain, and whole frames of level 1 (the frame loop and
// the drawing of the whole stage) with SDL's software renderer at 1136x640.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "balls/Ball.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "bot/AutoPlay.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "core/SoundManager.h"
#include "level/Map.h"
#include "menu/Welcome.h"
#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/ScaledCopy.h"
#include "platform/SoftwareBlit.h"
#include "platform/Sound.h"
#include "platform/SpriteSheet.h"
#include "platform/Store.h"
#include "platform/Tween.h"
#include "play/InGame.h"
#include "ui/ResultWindow.h"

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
    mv::DeviceProfile::getDeviceType(kScreenW, kScreenH);
    if (!mv::DeviceProfile::loadAtlases()) pf::log("bench: the atlases did not load");
    dir_ = std::filesystem::temp_directory_path() / ("mv-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    mv::Progress::store = pf::Store::openIn(dir_.string(), mv::kStoreName);
    mv::Progress::store->set("levelClearedNum", std::int64_t{0});
    mv::Progress::store->set("sfxIsOn", true);
    mv::Progress::store->set("bgmIsOn", true);
    welcome = std::make_shared<mv::Welcome>();
    welcome->visible = false;
    pf::stage().addChild(welcome);
    ig = std::make_shared<mv::InGame>();
    ig->menu = welcome.get();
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
    mv::Progress::store.reset();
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
    for (int i = 0; i < 5000 && !ig->state.rollingSoundStopped; ++i) pf::stepFrame();
    return ig->state.rollingSoundStopped && !ig->state.gameIsOver;
  }
  // Plays on for that many seconds of play (frames without drawing).
  void playOn(int seconds) {
    for (int i = 0; i < seconds * 60 && !playOver(); ++i) pf::stepFrame();
  }
  // The level is over or its window is up: nothing is in play any more.
  bool playOver() const {
    return ig->state.gameIsOver || (ig->popWin && ig->popWin->visible) || !ig->visible;
  }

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
  SDL_Renderer* renderer() const { return renderer_; }
  SDL_Surface* surface() const { return surface_; }

  // The stage drawn once, as the app's run loop draws it; the draw calls made.
  // sdlOnly: SDL's software renderer draws everything (no softwareTarget),
  // as the game drew before it had its own span blitter; for comparison.
  int draw(bool sdlOnly = false) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    pf::RenderContext ctx;
    ctx.renderer = renderer_;
    // As the headless app draws: pictures straight into the target surface,
    // cleared by the first drawing unless the background covers it.
    ctx.softwareTarget = sdlOnly ? nullptr : surface_;
    ctx.clearPending = true;
    if (sdlOnly) pf::clearIfPending(ctx);
    // The stage frame is the screen itself: one unit a pixel.
    pf::stage().render(ctx, pf::Affine{}, 1.0);
    pf::clearIfPending(ctx);
    SDL_RenderFlush(renderer_);
    return ctx.drawCalls;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

World* gWorld = nullptr;
SoftwareTarget* gTarget = nullptr;

World& world() {
  if (!gWorld) gWorld = new World;
  return *gWorld;
}

// One renderer for the whole run, as the app has: a picture keeps its texture
// by renderer, and a later renderer may be given the address of an earlier one.
SoftwareTarget& softwareTarget() {
  if (!gTarget) gTarget = new SoftwareTarget;
  return *gTarget;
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
  const double w = mv::DeviceProfile::gameWidth, h = mv::DeviceProfile::gameHeight;
  for (double y = 20; y < h - 20; y += 37) {
    for (double x = 20; x < w - 20; x += 41) {
      double nearest = std::numeric_limits<double>::max();
      for (const auto& b : chain) nearest = std::min(nearest, std::hypot(b->x() - x, b->y() - y));
      if (nearest > mv::Map::ballWidth + 2) spots.push_back({{x, y}, nearest});
    }
  }
  std::sort(spots.begin(), spots.end(),
            [](const Spot& a, const Spot& b) { return a.clearance < b.clearance; });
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
  const std::vector<pf::Point> spots = spotsNearTheChain(*ig.chainBalls);
  if (spots.size() < kFlyingBalls) {
    state.SkipWithError("no free spots near the chain");
    return;
  }
  for (const pf::Point& p : spots) {
    mv::BallPtr b = w.ig->pool.takeABall(1);
    b->view->x = p.x;
    b->view->y = p.y;
    b->spx = 0;
    b->spy = 0;
    ig.tileBalls->addChild(b->view);
    ig.flyingBalls.push_back(b);
  }
  for (auto _ : state) {
    for (int i = 0; i < kFlightSteps; ++i) ig.updateFlyingBalls();
    benchmark::DoNotOptimize(ig.flyingBalls.data());
  }
  bool caught = std::any_of(ig.flyingBalls.begin(), ig.flyingBalls.end(),
                            [](const mv::BallPtr& b) { return b->isCatched; });
  if (caught) state.SkipWithError("a shot was caught: the step did other work");
  state.counters["chain"] = static_cast<double>(ig.chainBalls->size());
  state.counters["flying"] = static_cast<double>(ig.flyingBalls.size());
  state.counters["step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFlightSteps,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  for (const auto& b : ig.flyingBalls) b->removeFromParent();
  ig.flyingBalls.clear();
  ig.flyingBall.reset();
  ig.onActivate();
}
BENCHMARK(BM_FlightStep);

// Whole frames of level 1 in play: the frame (timers, tweens, the frame loop
// with both layers gathered) and the drawing of the whole stage, from
// range(0) seconds after the roll-in (more of the chain is on the track
// later on). With the bot on, shots fly, slide in and runs burst as in a
// real game. A level that ends is started again outside the timing.
void runFrames(benchmark::State& state, bool bot, bool sdlOnly = false) {
  const int seconds = static_cast<int>(state.range(0));
  World& w = world();
  SoftwareTarget& target = softwareTarget();
  if (!target.ok()) {
    state.SkipWithError("no software renderer");
    return;
  }
  auto setUp = [&] {
    if (!w.startRolledIn()) return false;
    w.playOn(seconds);
    // The first drawing of a level uploads its background: that is set-up.
    target.draw();
    return !w.playOver();
  };
  if (bot) mv::AutoPlay::attach(*w.ig);
  if (!setUp()) {
    if (bot) mv::AutoPlay::detach(*w.ig);
    state.SkipWithError("the level is not in play");
    return;
  }
  long calls = 0, maxCalls = 0, restarts = 0;
  double sprites = 0;
  using SteadyClock = std::chrono::steady_clock;
  SteadyClock::duration logic{}, drawing{};
  for (auto _ : state) {
    const auto t0 = SteadyClock::now();
    pf::stepFrame();
    const auto t1 = SteadyClock::now();
    const int c = target.draw(sdlOnly);
    drawing += SteadyClock::now() - t1;
    logic += t1 - t0;
    calls += c;
    maxCalls = std::max<long>(maxCalls, c);
    sprites += static_cast<double>(w.ig->layer ? w.ig->layer->spriteCount() : 0);
    if (w.playOver()) {
      state.PauseTiming();
      ++restarts;
      setUp();
      state.ResumeTiming();
    }
  }
  if (bot) mv::AutoPlay::detach(*w.ig);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["drawCalls"] = static_cast<double>(calls) / n;
  state.counters["maxDrawCalls"] = static_cast<double>(maxCalls);
  state.counters["sprites"] = sprites / n;
  state.counters["restarts"] = static_cast<double>(restarts);
  // The split of a frame: the frame's own work and the drawing, in microseconds.
  state.counters["frameUs"] = std::chrono::duration<double, std::micro>(logic).count() / n;
  state.counters["drawUs"] = std::chrono::duration<double, std::micro>(drawing).count() / n;
}

void BM_FrameLevel1(benchmark::State& state) { runFrames(state, false); }
void BM_FrameLevel1Bot(benchmark::State& state) { runFrames(state, true); }
void BM_FrameLevel1SdlOnly(benchmark::State& state) { runFrames(state, false, true); }
// Just after the roll-in, and 20 s on (the most balls on the track).
BENCHMARK(BM_FrameLevel1)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLevel1Bot)->Arg(0)->Unit(benchmark::kMicrosecond);
// The same frame 20 s on drawn by SDL alone: the ratio holds on a busy machine.
BENCHMARK(BM_FrameLevel1SdlOnly)->Arg(20)->Unit(benchmark::kMicrosecond);

// The heaviest frame to draw: all 130 balls of the chain on the screen at
// once with their shadows, over the background, overlays and shooter.
// Level 1 never shows more than about 90 balls, so the scene is built: the
// rolled-in chain is spread evenly over the whole track (the balls overlap
// a little where the track is short), the layers gathered once, and only
// the drawing of the whole stage is timed.
// Spreads the rolled-in chain of level 1 over the whole track and gathers
// both layers; false (and why) when the level is not in play.
bool spread130Balls(World& w, std::string& why) {
  if (!softwareTarget().ok() || !w.startRolledIn()) {
    why = "the level is not in play";
    return false;
  }
  mv::InGame& ig = *w.ig;
  const mv::TrackArrayPtr track = ig.current.track;
  const mv::BallList& chain = *ig.chainBalls;
  if (!track || track->size() < 2 || chain.size() < 130) {
    why = "no full chain on the track";
    return false;
  }
  const double last = static_cast<double>(track->size() - 1);
  const double spacing = std::min(mv::Map::ballWidth, last / static_cast<double>(chain.size()));
  double pos = last - spacing / 2;
  for (const auto& b : chain) {
    b->setPos(pos);
    if (b->view) b->view->visible = true;
    if (b->shadow) b->shadow->visible = true;
    pos -= spacing;
  }
  if (ig.layer) ig.layer->render();
  if (ig.shineLayer) ig.shineLayer->render();
  return true;
}

// The pixels one drawing of the 130-ball frame blends and copies.
pf::BlitPixels pixelsOf130Balls() {
  static std::optional<pf::BlitPixels> counted;
  if (counted) return *counted;
  World& w = world();
  std::string why;
  if (!spread130Balls(w, why)) return {};
  SoftwareTarget& target = softwareTarget();
  target.draw();  // uploads and hulls: set-up
  const pf::BlitPixels before = pf::softwareBlitPixels();
  target.draw();
  const pf::BlitPixels after = pf::softwareBlitPixels();
  counted = pf::BlitPixels{after.blended - before.blended, after.copied - before.copied,
                           after.covered - before.covered};
  w.startRolledIn();
  return *counted;
}

void BM_Frame130Balls(benchmark::State& state) {
  World& w = world();
  SoftwareTarget& target = softwareTarget();
  std::string why;
  if (!spread130Balls(w, why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  mv::InGame& ig = *w.ig;
  target.draw();  // uploads and hulls: set-up
  int calls = 0;
  const pf::BlitPixels before = pf::softwareBlitPixels();
  for (auto _ : state) calls = target.draw();
  const pf::BlitPixels after = pf::softwareBlitPixels();
  const double frames = static_cast<double>(state.iterations());
  state.counters["balls"] = static_cast<double>(ig.chainBalls->size());
  state.counters["sprites"] = static_cast<double>(ig.layer ? ig.layer->spriteCount() : 0);
  state.counters["drawCalls"] = calls;
  state.counters["blendedPixels"] = static_cast<double>(after.blended - before.blended) / frames;
  state.counters["copiedPixels"] = static_cast<double>(after.copied - before.copied) / frames;
  state.counters["coveredPixels"] = static_cast<double>(after.covered - before.covered) / frames;
  // Leave the level as a fresh start would find it.
  w.startRolledIn();
}
BENCHMARK(BM_Frame130Balls)->Unit(benchmark::kMicrosecond);

// The same frame on each form of the span code (0 plain, 1 SSE2, 2 AVX2): what
// the wider steps buy.
void BM_Frame130BallsOnPath(benchmark::State& state) {
  const auto path = static_cast<pf::BlitPath>(state.range(0));
  if (!pf::blitPathAvailable(path)) {
    state.SkipWithError("that path is not available here");
    return;
  }
  pf::setBlitPath(path);
  BM_Frame130Balls(state);
  pf::setBlitPath(pf::defaultBlitPath());
  state.SetLabel(path == pf::BlitPath::Avx2 ? "AVX2" : path == pf::BlitPath::Sse2 ? "SSE2" : "plain");
}
BENCHMARK(BM_Frame130BallsOnPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// What the software renderer pays for the kinds of quad a frame draws: 90
// ball-sized (54x54) sprites in one geometry call, turned as on the track or
// square to the screen, one by one through SDL_RenderCopyEx, or through the
// game's own span blitter (pf::softwareBlit, what the headless app uses); and
// the 1136x640 background as a quad, blended or copied, and through the
// game's software path (an opaque picture is copied row by row).
enum class QuadPath {
  GeometryTurned,
  GeometrySquare,
  CopyExTurned,
  BackgroundBlend,
  BackgroundCopy,
  SpanTurned,
  BackgroundSoftware
};

void BM_SoftwareQuads(benchmark::State& state) {
  const auto path = static_cast<QuadPath>(state.range(0));
  SoftwareTarget& target = softwareTarget();
  SDL_Renderer* r = target.renderer();
  const bool background = path == QuadPath::BackgroundBlend || path == QuadPath::BackgroundCopy ||
                          path == QuadPath::BackgroundSoftware;
  const int side = background ? 0 : 54;
  auto image = background ? pf::Image::blank(kScreenW, kScreenH) : pf::Image::blank(side, side);
  SDL_FillRect(image->surface(), nullptr, SDL_MapRGBA(image->surface()->format, 200, 120, 40, 255));
  image->markDirty();
  SDL_Texture* tex = image->texture(r, true);
  if (!tex) {
    state.SkipWithError("no texture");
    return;
  }
  SDL_SetTextureBlendMode(tex, path == QuadPath::BackgroundCopy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  constexpr int kQuads = 90;
  std::vector<SDL_Vertex> verts;
  std::vector<int> idx;
  std::vector<SDL_FRect> rects;
  std::vector<double> angles;
  const SDL_Color white{255, 255, 255, 255};
  auto quad = [&](double cx, double cy, double hw, double hh, double rot) {
    const double c = std::cos(rot), s = std::sin(rot);
    const double corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const int base = static_cast<int>(verts.size());
    for (int k = 0; k < 4; ++k) {
      const double x = cx + c * corners[k][0] - s * corners[k][1];
      const double y = cy + s * corners[k][0] + c * corners[k][1];
      verts.push_back({{static_cast<float>(x), static_cast<float>(y)}, white, {uv[k][0], uv[k][1]}});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
  };
  if (background) {
    quad(kScreenW / 2.0, kScreenH / 2.0, kScreenW / 2.0, kScreenH / 2.0, 0);
  } else {
    for (int i = 0; i < kQuads; ++i) {
      const double cx = 40 + (i % 15) * 70, cy = 40 + (i / 15) * 90;
      const double rot = path == QuadPath::GeometrySquare ? 0 : 0.3 + i * 0.07;
      quad(cx, cy, side / 2.0, side / 2.0, rot);
      rects.push_back({static_cast<float>(cx - side / 2.0), static_cast<float>(cy - side / 2.0),
                       static_cast<float>(side), static_cast<float>(side)});
      angles.push_back(rot * 180 / 3.14159265358979323846);
    }
  }
  // Worked out once, as the game does per atlas frame and per picture.
  const pf::TexelHull hull = pf::opaqueHull(image->surface(), 0, 0, image->width(), image->height());
  const bool copy = path == QuadPath::BackgroundSoftware && image->opaque();
  for (auto _ : state) {
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    if (path == QuadPath::SpanTurned || path == QuadPath::BackgroundSoftware) {
      SDL_RenderFlush(r);
      const SDL_Surface* src = image->surface();
      for (size_t k = 0; k + 3 < verts.size(); k += 4) {
        pf::SoftQuad q;
        q.x0 = verts[k].position.x;
        q.y0 = verts[k].position.y;
        q.x1 = verts[k + 1].position.x;
        q.y1 = verts[k + 1].position.y;
        q.x3 = verts[k + 3].position.x;
        q.y3 = verts[k + 3].position.y;
        q.sw = static_cast<float>(src->w);
        q.sh = static_cast<float>(src->h);
        q.hull = &hull;
        pf::softwareBlit(target.surface(), src, q, true, !copy);
      }
    } else if (path == QuadPath::CopyExTurned) {
      for (size_t i = 0; i < rects.size(); ++i)
        SDL_RenderCopyExF(r, tex, nullptr, &rects[i], angles[i], nullptr, SDL_FLIP_NONE);
    } else {
      SDL_RenderGeometry(r, tex, verts.data(), static_cast<int>(verts.size()), idx.data(),
                         static_cast<int>(idx.size()));
    }
    SDL_RenderFlush(r);
  }
  static const char* names[] = {"90 turned sprites, one geometry call",
                                "90 square sprites, one geometry call",
                                "90 turned sprites, SDL_RenderCopyEx each",
                                "background quad, blended",
                                "background quad, copied",
                                "90 turned sprites, the game's span blitter (bilinear)",
                                "background picture, the game's software path (copied)"};
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_SoftwareQuads)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// The floor of the 130-ball frame: as many pixels as its sprites cover (those
// it blends and those it leaves out under a later ball's opaque middle: the
// scene's pixels, whatever the frame skips), blended by a plain source-over (SDL's blend rule, the source
// already sampled, no clipping or stepping) four at a time with SSE2 or eight with AVX2, and as many as it
// copies copied; sources from a ball-sized buffer, as sprites come from an atlas, into the 1136x640 frame.
void blendSse2(Uint32* d, const Uint32* s, int n) {
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), c128 = _mm_set1_epi16(128);
  for (int i = 0; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    auto half = [&](__m128i s16, __m128i d16) {
      __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
      const __m128i r = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a)));
      const __m128i t = _mm_add_epi16(r, c128);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
}

[[gnu::target("avx2")]] inline __m256i blendHalfAvx2(__m256i s16, __m256i d16) {
  const __m256i alpha = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1, 6, -1, 6,
                                         -1, 6, -1, 6, -1, 14, -1, 14, -1, 14, -1, 14, -1);
  const __m256i a = _mm256_shuffle_epi8(s16, alpha);
  const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(s16, a),
                                     _mm256_mullo_epi16(d16, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
  const __m256i t = _mm256_add_epi16(r, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

[[gnu::target("avx2")]] void blendAvx2(Uint32* d, const Uint32* s, int n) {
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i lo = blendHalfAvx2(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = blendHalfAvx2(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
  }
}

void BM_BlendFloor130Balls(benchmark::State& state) {
  const bool avx2 = state.range(0) != 0;
  if (avx2 && !__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  const pf::BlitPixels px = pixelsOf130Balls();
  if (px.blended == 0) {
    state.SkipWithError("the 130-ball frame drew nothing");
    return;
  }
  constexpr int kSprite = 64 * 64;  // a ball-sized source, cycled
  std::vector<Uint32> src(kSprite), frame(static_cast<size_t>(kScreenW) * kScreenH, 0xFF336699u);
  std::vector<Uint32> background(frame.size(), 0xFF224466u);
  for (int i = 0; i < kSprite; ++i)
    src[static_cast<size_t>(i)] =
        (static_cast<Uint32>(i * 37 % 256) << 24) | (0x00FFFFFFu & (i * 2654435761u));
  const long long frameSize = static_cast<long long>(frame.size());
  for (auto _ : state) {
    long long copied = static_cast<long long>(px.copied);
    for (long long at = 0; copied > 0;) {
      const long long n = std::min(copied, frameSize - at);
      std::memcpy(frame.data() + at, background.data() + at, static_cast<size_t>(n) * 4);
      copied -= n;
      at = (at + n) % frameSize;
    }
    long long left = static_cast<long long>(px.blended + px.covered);
    long long at = 0;
    while (left > 0) {
      const int n = static_cast<int>(std::min<long long>({left, kSprite, frameSize - at}));
      if (avx2)
        blendAvx2(frame.data() + at, src.data(), n);
      else
        blendSse2(frame.data() + at, src.data(), n);
      left -= n;
      at = (at + n) % frameSize;
    }
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["blendedPixels"] = static_cast<double>(px.blended + px.covered);
  state.counters["copiedPixels"] = static_cast<double>(px.copied);
  state.SetLabel(avx2 ? "AVX2, eight pixels a step" : "SSE2, four pixels a step");
}
BENCHMARK(BM_BlendFloor130Balls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The game's background (a 1136x640 opaque picture) fitted to a window of
// w x h and drawn there each present, as the software drawing does in a
// window: resampled bilinearly every time (resample = 1), or through the
// game's path (drawImageQuad, which keeps a copy at the window's scale).
// The counter nsPerPixel makes sizes comparable: the same at every size is
// a cost proportional to the pixels.
void BM_BackgroundAtWindowSize(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool resample = state.range(2) != 0;
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  auto image = pf::Image::blank(kScreenW, kScreenH);
  if (!r || !image) {
    state.SkipWithError("no surface");
    return;
  }
  SDL_Surface* s = image->surface();
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = SDL_MapRGBA(
          s->format, static_cast<Uint8>(x), static_cast<Uint8>(y), static_cast<Uint8>(x ^ y), 255);
  image->markDirty();
  pf::noteRendererCreated(r);
  // Fitted as the stage is: the game's height to the window's, centred.
  const double scale = static_cast<double>(h) / kScreenH;
  const pf::Affine fit{scale, 0, 0, scale, (w - kScreenW * scale) / 2, 0};
  const pf::Rect whole{0, 0, static_cast<double>(kScreenW), static_cast<double>(kScreenH)};
  pf::RenderContext ctx;
  ctx.renderer = r;
  ctx.softwareTarget = target;
  for (auto _ : state) {
    if (resample) {
      pf::SoftQuad q;
      q.x0 = q.x3 = static_cast<float>(fit.tx);
      q.x1 = static_cast<float>(fit.tx + kScreenW * scale);
      q.y0 = q.y1 = 0;
      q.y3 = static_cast<float>(kScreenH * scale);
      q.sw = kScreenW;
      q.sh = kScreenH;
      pf::softwareBlit(target, s, q, true, false);
    } else {
      pf::drawImageQuad(ctx, *image, true, fit, whole, whole, 1.0);
    }
    benchmark::DoNotOptimize(target->pixels);
  }
  state.counters["nsPerPixel"] =
      benchmark::Counter(static_cast<double>(w) * h * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  pf::noteRendererDestroyed(r);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
  pf::forgetScaledCopies();
  state.SetLabel(resample ? "resampled every present" : "the game's path");
}
BENCHMARK(BM_BackgroundAtWindowSize)
    ->Args({1136, 640, 0})
    ->Args({1920, 1080, 0})
    ->Args({2560, 1440, 0})
    ->Args({1136, 640, 1})
    ->Args({1920, 1080, 1})
    ->Args({2560, 1440, 1})
    ->Unit(benchmark::kMicrosecond);

// Runs n whole frames untimed, for a profiler (valgrind --tool=callgrind
// --toggle-collect='*profileFrames*' counts only these).
[[gnu::noinline]] void profileFrames(SoftwareTarget& target, int n) {
  for (int i = 0; i < n; ++i) {
    pf::stepFrame();
    target.draw();
  }
}

// The 130-ball frame drawn n times untimed, for a profiler (the same
// --toggle-collect pattern counts these).
[[gnu::noinline]] void profileFrames130Balls(SoftwareTarget& target, int n) {
  for (int i = 0; i < n; ++i) target.draw();
}

// The target's pixels written to file (RGBA, row by row, no header), to weigh
// one blitter's frame against another's; false if it could not be written.
bool writeRawFrame(const SoftwareTarget& target, const char* file) {
  const SDL_Surface* s = target.surface();
  std::FILE* f = std::fopen(file, "wb");
  if (!f) return false;
  for (int y = 0; y < s->h; ++y)
    std::fwrite(static_cast<const Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch, 4,
                static_cast<size_t>(s->w), f);
  return std::fclose(f) == 0;
}

// The 130-ball frame: drawn frames times for a profiler, and, given a file,
// its pixels written there (RGBA, row by row, no header) to weigh one
// blitter's frame against another's.
int profile130Balls(int frames, const char* file) {
  World& w = world();
  std::string why;
  if (!spread130Balls(w, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  SoftwareTarget& target = softwareTarget();
  target.draw();  // uploads and hulls: set-up
  const pf::BlitPixels before = pf::softwareBlitPixels();
  profileFrames130Balls(target, frames);
  const pf::BlitPixels after = pf::softwareBlitPixels();
  const double n = std::max(frames, 1);
  std::printf(
      "%d frames of 130 balls: %.0f pixels blended, %.0f copied, %.0f left out under later balls a frame\n",
      frames, static_cast<double>(after.blended - before.blended) / n,
      static_cast<double>(after.copied - before.copied) / n,
      static_cast<double>(after.covered - before.covered) / n);
  return file && !writeRawFrame(target, file) ? 1 : 0;
}

int profile(int seconds, int frames, bool bot, const char* file) {
  World& w = world();
  SoftwareTarget& target = softwareTarget();
  if (!target.ok() || !w.startRolledIn()) return 1;
  if (bot) mv::AutoPlay::attach(*w.ig);
  w.playOn(seconds);
  target.draw();
  profileFrames(target, frames);
  std::printf("%d frames from %d s into play: %zu sprites in the ball layer, %s\n", frames, seconds,
              w.ig->layer ? w.ig->layer->spriteCount() : 0, w.playOver() ? "level over" : "in play");
  if (bot) mv::AutoPlay::detach(*w.ig);
  return file && !writeRawFrame(target, file) ? 1 : 0;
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
  // The sounds the frames play, on the silent driver, as a headless run has them.
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (pf::openAudio()) mv::SoundManager::preloadSoundsByArray(mv::SoundManager::soundFiles);
  pf::stage().frameWidth = kScreenW;
  pf::stage().frameHeight = kScreenH;
  // --profile SECONDS FRAMES [--bot] [--path PATH] [--out FILE]: FRAMES
  // frames untimed from SECONDS into play, for a profiler, drawn on the span
  // code's form PATH (as below), the last frame's pixels written to FILE if
  // given; no benchmarks.
  if (argc >= 4 && std::string(argv[1]) == "--profile") {
    bool bot = false;
    const char* file = nullptr;
    for (int i = 4; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--bot") bot = true;
      if (a == "--path" && i + 1 < argc) pf::setBlitPath(static_cast<pf::BlitPath>(std::atoi(argv[++i])));
      if (a == "--out" && i + 1 < argc) file = argv[++i];
    }
    const int rc = profile(std::atoi(argv[2]), std::atoi(argv[3]), bot, file);
    delete gWorld;
    delete gTarget;
    return rc;
  }
  // --profile-130 FRAMES [PATH [FILE]]: the 130-ball frame, FRAMES times
  // untimed, drawn on the span code's form PATH (0 plain, 1 SSE2, 2 AVX2;
  // the default one if not given), its pixels written to FILE if given; no
  // benchmarks.
  if (argc >= 3 && std::string(argv[1]) == "--profile-130") {
    if (argc >= 4) pf::setBlitPath(static_cast<pf::BlitPath>(std::atoi(argv[3])));
    const int rc = profile130Balls(std::atoi(argv[2]), argc >= 5 ? argv[4] : nullptr);
    delete gWorld;
    delete gTarget;
    return rc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gWorld;
  delete gTarget;
  return 0;
}
