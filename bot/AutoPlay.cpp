#include "bot/AutoPlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>

#include "balls/Ball.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "menu/StageSelector.h"
#include "menu/Welcome.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "play/InGame.h"
#include "play/LevelView.h"
#include "ui/ResultWindow.h"
#include "ui/ThumbBTN.h"
#include "utils/DetMath.h"
#include "utils/Tools.h"

namespace mv {

namespace {

constexpr double kBall = 50;  // ball diameter and one ball along the track
constexpr double kFlight = Ball::flyingSpeed;
constexpr int kMaxFlightFrames = 240;  // far more than any flight across the screen
constexpr double kMaxChainSpeed = 12;  // cap of a ball's estimated speed, units/frame
constexpr int kLeaveWindowFrames = 120;

struct Pt {
  double x = 0, y = 0;
};

// The bot's hand: its pointer events reach the game at the start of the next
// step through the one input path, like a player's, so a replay records them.
void pointer(pf::ScriptEvent::Kind kind, Pt p) {
  pf::ScriptEvent e;
  e.kind = kind;
  e.x = p.x;
  e.y = p.y;
  pf::queueInput(e);
}

void tap(Pt p, bool move) {
  if (move) pointer(pf::ScriptEvent::Kind::Move, p);
  pointer(pf::ScriptEvent::Kind::Press, p);
  pointer(pf::ScriptEvent::Kind::Release, p);
}

// Where a shot at angle theta would end up: the ball hit, and on which side.
struct Hit {
  int index = -1;  // into the chain list; -1: the shot leaves the screen
  bool front = false;
};

struct Choice {
  double theta = 0;
  double value = -1e18;
  int run = 0;
};

// Set once: by setSkill, else from the environment on the first attach.
std::optional<AutoPlay::Skill>& skillSetting() {
  static std::optional<AutoPlay::Skill> s;
  return s;
}

// "aim=2.5,wait=20"; a key that is missing keeps its default, an unknown or
// bad one is logged and skipped.
AutoPlay::Skill skillFromText(const std::string& text) {
  AutoPlay::Skill s;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const char* value = eq == std::string::npos ? "" : item.c_str() + eq + 1;
    char* stop = nullptr;
    const double v = std::strtod(value, &stop);
    const bool ok = eq != std::string::npos && stop != value && !*stop && std::isfinite(v) && v >= 0;
    // The variable is not checked when the options are: its range is checked here.
    if (ok && key == "aim" && v <= pf::MaxBotAimDeg)
      s.aimErrorDeg = v;
    else if (ok && key == "wait" && v <= pf::MaxBotWaitFrames)
      s.reactionFrames = static_cast<int>(v);
    else
      pf::log("autoplay: bot skill item \"" + item + "\" is not aim=DEG or wait=FRAMES; skipped");
  }
  return s;
}

class Bot {
 public:
  explicit Bot(const InGame& ig, AutoPlay::Skill skill)
      : level_(ig),
        skill_(skill),
        rng_(static_cast<std::uint32_t>(pf::options().seed.value_or(0) * 2654435761u + 17)) {
    drawWait();
    std::string list = pf::options().botRoute;
    if (list.empty())
      if (const char* r = std::getenv("MV_AUTOPLAY_ROUTE")) list = r;
    {
      std::string item;
      for (char c : list + ",") {
        if (c != ',') {
          item += c;
        } else if (!item.empty()) {
          route_.push_back(item);
          item.clear();
        }
      }
    }
  }

  pf::ListenerId frameId = 0;

  void frame();

 private:
  bool playing() const;
  void leaveFinishedLevel();
  const pf::Button* routeButton(const ResultWindow& w) const;
  void backIntoALevel();
  void trackSpeeds();
  bool settled() const;
  Pt shooterPos() const;
  Pt toStage(Pt p) const;
  Pt trackPoint(double pos) const;
  double trackRotation(double pos) const;
  double predicted(size_t i, double frames) const;
  bool targetable(const Ball& b, double pos) const;
  Hit simulate(double theta) const;
  int runAfter(const Hit& h, int color, double* value) const;
  std::optional<Choice> best(int color, bool allowPairs) const;
  std::optional<double> missAngle() const;
  void fire(double theta);
  void swap();
  void drawWait();

  LevelView level_;  // all the bot sees of the level: it plays through pointer events
  AutoPlay::Skill skill_;
  std::mt19937 rng_;  // the bot's own, so its slips leave the game's draws alone
  int wait_ = 0;      // frames still to think before the next shot or swap
  std::unordered_map<const Ball*, double> lastPos_;
  std::unordered_map<const Ball*, double> speed_;
  int windowFrames_ = 0;
  int menuFrames_ = 0;
  std::vector<std::string> route_;  // --bot-route: window actions taken in turn
  size_t routeStep_ = 0;
  bool swappedForThisShot_ = false;
};

Pt Bot::shooterPos() const {
  const pf::Point p = level_.shooterPos();
  return {p.x, p.y};
}

// Ball-layer units to stage units.
Pt Bot::toStage(Pt p) const {
  const pf::Point g = level_.toStage({p.x, p.y});
  return {g.x, g.y};
}

Pt Bot::trackPoint(double pos) const {
  const TrackArray& arr = level_.track();
  const double last = static_cast<double>(arr.size() - 1);
  const auto i = static_cast<size_t>(std::clamp(pos, 0.0, last));
  return {arr[i].x, arr[i].y};
}

double Bot::trackRotation(double pos) const {
  const TrackArray& arr = level_.track();
  const double last = static_cast<double>(arr.size() - 1);
  return arr[static_cast<size_t>(std::clamp(pos, 0.0, last))].rotation;
}

double Bot::predicted(size_t i, double frames) const {
  const Ball* b = level_.chain()[i].get();
  auto it = speed_.find(b);
  const double v = it == speed_.end() ? 0 : it->second;
  return b->getPos() + v * frames;
}

// The catch rules of the flight: live, past the first ball length, not in the vortex.
bool Bot::targetable(const Ball& b, double pos) const {
  const double last = static_cast<double>(level_.track().size() - 1);
  return !b.isDead && pos > kBall && pos <= last;
}

bool Bot::playing() const {
  const LevelState& st = level_.state();
  return level_.shown() && level_.hasLevel() && !st.paused && !st.gameIsOver && st.rollingSoundStopped &&
         !(level_.window() && level_.window()->visible);
}

void Bot::trackSpeeds() {
  std::unordered_map<const Ball*, double> now;
  speed_.clear();
  for (const BallPtr& b : level_.chain()) {
    now[b.get()] = b->getPos();
    auto it = lastPos_.find(b.get());
    if (it != lastPos_.end())
      speed_[b.get()] = std::clamp(b->getPos() - it->second, -kMaxChainSpeed, kMaxChainSpeed);
  }
  lastPos_ = std::move(now);
}

// Shots are judged on a quiet chain: nothing in flight, nothing sliding in,
// no matched ball still fading out of the list.
bool Bot::settled() const {
  if (level_.shotsMoving()) return false;
  for (const BallPtr& b : level_.chain())
    if (b->isDead) return false;
  return true;
}

Hit Bot::simulate(double theta) const {
  const BallList& chain = level_.chain();
  // The area a shot flies in, as the play screen's isInStage has it.
  const double vx = det::cos(theta) * kFlight, vy = det::sin(theta) * kFlight;
  Pt s = shooterPos();
  for (int k = 1; k <= kMaxFlightFrames; ++k) {
    if (!Map::inFlightBounds(s.x, s.y)) return {};
    s.x += vx;
    s.y += vy;
    // The press lands at the start of the next step, after one more chain
    // step; then the chain moves after the shots in a frame: k steps so far.
    for (size_t j = chain.size(); j-- > 0;) {
      const double p = predicted(j, k);
      if (!targetable(*chain[j], p)) continue;
      const Pt c = trackPoint(p);
      if (std::abs(c.x - s.x) > kBall || std::abs(c.y - s.y) > kBall) continue;
      if (Tools::distance(c.x, c.y, s.x, s.y) > kBall) continue;
      // Step back out of the ball along the flight line, then settle on its rim.
      while (Tools::distance(c.x, c.y, s.x, s.y) < kBall) {
        s.x -= vx / kFlight;
        s.y -= vy / kFlight;
      }
      const double a = det::atan2(s.y - c.y, s.x - c.x);
      s = {c.x + det::cos(a) * kBall, c.y + det::sin(a) * kBall};
      const int q = Tools::insertSide(s.x, s.y, c.x, c.y, trackRotation(p) - M_PI / 2);
      return {static_cast<int>(j), q == 2 || q == 3};
    }
  }
  return {};
}

// Length of the run of `color` that the insertion would make; *value gets
// how much the bot likes the shot.
int Bot::runAfter(const Hit& h, int color, double* value) const {
  const BallList& chain = level_.chain();
  const auto n = static_cast<int>(chain.size());
  const int j = h.index;
  auto same = [&](int i) { return i >= 0 && i < n && chain[i]->colorID == color && !chain[i]->isDead; };
  auto pos = [&](int i) { return chain[i]->getPos(); };
  auto touching = [&](int ahead, int behind) { return pos(ahead) - pos(behind) <= kBall + 1.5; };

  int run = 1;
  // Toward the head (smaller indices) and toward the tail from the slot.
  int headEnd, tailEnd;  // the last run member on each side (or the slot's neighbour index if none)
  if (h.front) {
    // Behind the shot: the hit ball and what touches it behind.
    int i = j;
    while (same(i) && (i == j || touching(i - 1, i))) ++i, ++run;
    tailEnd = i;
    // Ahead: the ball in front is pushed up against the shot if it was within one slot.
    i = j - 1;
    if (same(i) && pos(i) - pos(j) <= 2 * kBall + 1.5) {
      ++run;
      --i;
      while (same(i) && touching(i, i + 1)) --i, ++run;
    }
    headEnd = i;
  } else {
    int i = j;
    while (same(i) && (i == j || touching(i, i + 1))) --i, ++run;
    headEnd = i;
    i = j + 1;
    if (same(i) && touching(j, i)) {
      ++run;
      ++i;
      while (same(i) && touching(i - 1, i)) ++i, ++run;
    }
    tailEnd = i;
  }

  const double hitPos = pos(j);
  const double last = static_cast<double>(level_.track().size() - 1);
  const double nearVortex = std::clamp(hitPos / last, 0.0, 1.0);
  if (run >= 3) {
    double v = 1000 + 100 * std::min(run, 5) + 200 * nearVortex;
    // A removal whose two sides share a colour pulls the front back for a combo.
    if (headEnd >= 0 && tailEnd < n && chain[headEnd]->colorID == chain[tailEnd]->colorID) v += 150;
    *value = v;
  } else if (run == 2) {
    *value = 100 + 200 * nearVortex;
  } else {
    // A lone ball only lengthens the chain; least harm far from the vortex.
    *value = -1000 - 200 * nearVortex;
  }
  return run;
}

std::optional<Choice> Bot::best(int color, bool allowPairs) const {
  const BallList& chain = level_.chain();
  const Pt s = shooterPos();
  std::optional<Choice> out;
  for (size_t i = 0; i < chain.size(); ++i) {
    const Ball& b = *chain[i];
    if (b.colorID != color || !targetable(b, b.getPos())) continue;
    const Pt now = trackPoint(b.getPos());
    // One more frame: the press lands at the start of the next step.
    const double frames = Tools::distance(now.x, now.y, s.x, s.y) / kFlight + 1;
    const double p = predicted(i, frames);
    for (double off : {0.0, 20.0, -20.0}) {
      const Pt t = trackPoint(p + off);
      const double theta = det::atan2(t.y - s.y, t.x - s.x);
      const Hit h = simulate(theta);
      if (h.index < 0) continue;
      double value = 0;
      const int run = runAfter(h, color, &value);
      if (run < 2 || (run == 2 && !allowPairs)) continue;
      if (!out || value > out->value) out = Choice{theta, value, run};
    }
  }
  return out;
}

// A direction that hits nothing: throws away a colour the chain cannot use.
std::optional<double> Bot::missAngle() const {
  for (int k = 0; k < 72; ++k) {
    const double step = (k + 1) / 2 * (M_PI / 36);
    const double theta = -M_PI / 2 + (k % 2 ? step : -step);
    if (simulate(theta).index < 0) return theta;
  }
  return std::nullopt;
}

void Bot::drawWait() {
  wait_ = 0;
  if (skill_.reactionFrames <= 0) return;
  const double mean = skill_.reactionFrames;
  wait_ = static_cast<int>(std::lround(std::uniform_real_distribution<double>(0.5 * mean, 1.5 * mean)(rng_)));
}

// Aims and presses like a player: a point along the aim, on the press area.
void Bot::fire(double theta) {
  if (skill_.aimErrorDeg > 0)
    theta += std::normal_distribution<double>(0, skill_.aimErrorDeg * M_PI / 180)(rng_);
  drawWait();
  const Pt s = shooterPos();
  pf::Stage& st = pf::stage();
  Pt press = toStage({s.x + det::cos(theta) * 150, s.y + det::sin(theta) * 150});
  for (double d = 150; d <= 1200; d += 50) {
    const Pt p = toStage({s.x + det::cos(theta) * d, s.y + det::sin(theta) * d});
    if (level_.pressArea() && st.hitTest({p.x, p.y}) == level_.pressArea()) {
      press = p;
      break;
    }
  }
  tap(press, true);
  swappedForThisShot_ = false;
}

void Bot::swap() {
  Pt p = toStage(shooterPos());
  if (const std::optional<pf::Point> spot = level_.swapSpot()) p = {spot->x, spot->y};
  tap(p, false);
  swappedForThisShot_ = true;
  // A swap is quicker than a shot: half the thought.
  drawWait();
  wait_ /= 2;
}

// The window button for the next step of the route (MV_AUTOPLAY_ROUTE, e.g.
// "next,replay,home,levels"), or null when that button is not offered.
const pf::Button* Bot::routeButton(const ResultWindow& w) const {
  const std::string& step = route_[routeStep_ % route_.size()];
  auto shown = [](const std::shared_ptr<pf::Button>& b) {
    return b && b->visible && b->enabled ? b.get() : nullptr;
  };
  if (step == "home") return shown(w.homeBtn);
  if (step == "levels") return shown(w.levelsBtn);
  if (step == "replay") return shown(w.replayBtn);
  return shown(w.nextBtn) ? shown(w.nextBtn) : shown(w.replayBtn);
}

// After a win or a loss the window waits a moment, then the bot moves on
// (next level, or the same one again; or along its route), so long runs play
// level after level.
void Bot::leaveFinishedLevel() {
  const ResultWindow* w = level_.window();
  const pf::Button* target = nullptr;
  const bool finished =
      w && w->visible && level_.shown() && !(w->backBtn && w->backBtn->visible && w->backBtn->enabled);
  if (finished && !route_.empty()) {
    target = routeButton(*w);
  } else if (w && w->visible && level_.shown()) {
    if (w->nextBtn && w->nextBtn->visible)
      target = w->nextBtn.get();
    else if (w->backBtn && w->backBtn->visible && !w->backBtn->enabled && w->replayBtn &&
             w->replayBtn->visible)
      target = w->replayBtn.get();
  }
  if (!target) {
    windowFrames_ = 0;
    return;
  }
  if (++windowFrames_ < kLeaveWindowFrames) return;
  windowFrames_ = 0;
  if (!route_.empty()) ++routeStep_;
  const pf::Point g = target->localToGlobal({0, 0});
  tap({g.x, g.y}, true);
}

// Back from the menu into a level, as a player would: the play button, then
// level 1's thumbnail on the selector's first page.
void Bot::backIntoALevel() {
  const auto* menu = dynamic_cast<const Welcome*>(level_.menu());
  if (route_.empty() || level_.shown() || !menu || !menu->visible) {
    menuFrames_ = 0;
    return;
  }
  if (++menuFrames_ < kLeaveWindowFrames / 2) return;
  menuFrames_ = 0;
  const pf::Node* target = nullptr;
  const StageSelector* sel = menu->ssClip.get();
  if (sel && sel->visible) {
    if (sel->currentID == 0 && !sel->thumbButtons.empty()) target = sel->thumbButtons[0].get();
  } else if (menu->startButton) {
    target = menu->startButton.get();
  }
  if (!target) return;
  const pf::Point g = target->localToGlobal({0, 0});
  tap({g.x, g.y}, true);
}

void Bot::frame() {
  // A replay plays alone: a press of the bot's would end it.
  if (level_.replaying()) return;
  leaveFinishedLevel();
  backIntoALevel();
  if (!playing()) {
    lastPos_.clear();
    return;
  }
  trackSpeeds();
  if (!level_.shooterReady() || !level_.readyBall() || level_.chain().empty() || !settled()) return;
  if (speed_.empty()) return;  // one frame of history first, for the chain's speed
  if (wait_ > 0) {
    --wait_;
    return;
  }

  const int ready = level_.readyBall()->colorID;
  const int waiting = level_.waitingBall() ? level_.waitingBall()->colorID : 0;
  const bool canSwap = waiting != 0 && waiting != ready && !swappedForThisShot_;

  const std::optional<Choice> mine = best(ready, true);
  if (mine && mine->run >= 3) return fire(mine->theta);
  const std::optional<Choice> theirs = canSwap ? best(waiting, true) : std::nullopt;
  if (theirs && theirs->run >= 3) return swap();
  if (mine) return fire(mine->theta);
  if (theirs) return swap();
  if (const std::optional<double> miss = missAngle()) return fire(*miss);
  // Nowhere safe: the least harmful lone ball, at the tail.
  const BallList& chain = level_.chain();
  for (size_t i = chain.size(); i-- > 0;) {
    if (!targetable(*chain[i], chain[i]->getPos())) continue;
    const Pt t = trackPoint(chain[i]->getPos());
    const Pt s = shooterPos();
    return fire(det::atan2(t.y - s.y, t.x - s.x));
  }
}

std::unordered_map<const InGame*, std::shared_ptr<Bot>>& bots() {
  static std::unordered_map<const InGame*, std::shared_ptr<Bot>> m;
  return m;
}

}  // namespace

void AutoPlay::setSkill(const Skill& s) { skillSetting() = s; }

AutoPlay::Skill AutoPlay::skill() {
  if (!skillSetting()) {
    std::string text = pf::options().botSkill;
    if (text.empty())
      if (const char* env = std::getenv("MV_AUTOPLAY_SKILL")) text = env;
    skillSetting() = text.empty() ? Skill{} : skillFromText(text);
  }
  return *skillSetting();
}

void AutoPlay::registerWithGame() {
  InGame::registerLevelPlayer({[](InGame& ig) { attach(ig); }, [](InGame& ig) { detach(ig); }});
}

void AutoPlay::attach(InGame& ig) {
  if (bots().count(&ig)) return;
  auto bot = std::make_shared<Bot>(ig, skill());
  bot->frameId = pf::stage().onFrame([bot] { bot->frame(); });
  bots()[&ig] = bot;
  const Skill k = skill();
  if (k.aimErrorDeg > 0 || k.reactionFrames > 0)
    pf::log("autoplay: on, aim error " + std::to_string(k.aimErrorDeg) + " degrees, wait " +
            std::to_string(k.reactionFrames) + " frames");
  else
    pf::log("autoplay: on");
}

void AutoPlay::detach(InGame& ig) {
  auto it = bots().find(&ig);
  if (it == bots().end()) return;
  pf::stage().offFrame(it->second->frameId);
  bots().erase(it);
}

bool AutoPlay::attached(const InGame& ig) { return bots().count(&ig) != 0; }

}  // namespace mv
