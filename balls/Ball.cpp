/*
 * Places a ball's sprites by looking up its track position as an index into the level's track
 * points. setColor() builds the view, shadow and dazzle sprite and must run before setPos() can
 * draw anything; setPos() then moves them, picks the rolling frame and hides them at the track's
 * ends. The neighbour queries read the same track one ball width ahead or behind.
 */
#include "balls/Ball.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "balls/Shine.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "platform/Log.h"

namespace mv {

// Stops the build if the map's ball width or speed changes without the header's literal following.
static_assert(Ball::idInWidReal == static_cast<int>(Map::ballWidth / Map::speed));
const double Ball::idInWid = Map::ballWidth;
const double Ball::oneFrameLength = Map::ballWidth * std::numbers::pi / 120;
const std::array<std::string, 6> Ball::colors = {"red", "green", "blue", "yellow", "purple", "white"};

namespace {
// Frames of one colour's rolling animation.
constexpr int kRollFrames = 120;

const TrackArray* trackOf(const CurrentLevel* level) {
  return level && level->track ? level->track.get() : nullptr;
}

// The track point at the truncation of i, clamped to the track; null on an empty track.
const TrackPoint* pointAt(const CurrentLevel* level, double i) {
  const TrackArray* arr = trackOf(level);
  if (!arr || arr->empty()) return nullptr;
  const double last = static_cast<double>(arr->size() - 1);
  if (!(i > 0)) i = 0;  // also NaN
  if (i > last) i = last;
  return &(*arr)[static_cast<size_t>(i)];
}
}  // namespace

Ball::~Ball() = default;

// The log flag and the blank atlas are static, so one line is logged for the whole run, naming
// only the first missing atlas.
std::shared_ptr<pf::Atlas> Ball::atlasOr(const std::shared_ptr<pf::Atlas>& atlas, const char* what) {
  if (atlas) return atlas;
  static std::shared_ptr<pf::Atlas> empty;
  static bool logged = false;
  if (!logged) {
    pf::log(std::string("balls: atlas ") + what + " is not loaded; balls and effects draw nothing");
    logged = true;
  }
  if (!empty) empty = pf::Atlas::create(pf::Image::blank(1, 1), "<TextureAtlas></TextureAtlas>");
  return empty;
}

void Ball::setColor(int id) {
  if (id < 1 || id > static_cast<int>(colors.size())) {
    pf::log("balls: colour id " + std::to_string(id) + " is out of range; using 1");
    id = 1;
  }
  colorID = id;
  const auto atlas = atlasOr(DeviceProfile::tilesheet_balls, "tilesheet_balls");
  view = std::make_shared<pf::SLClip>(atlas, colors[static_cast<size_t>(id - 1)], 60);
  view->stop();
  // Real frames start at 0, so -1 forces the next rolling frame onto the new view.
  frameShown_ = -1;
  shadow = std::make_shared<pf::SLSprite>(atlas, "ballShadow");
  shadow->visible = false;
  dazzling = std::make_shared<pf::SLSprite>(atlas, "dazzlingBall");
  dazzling->visible = false;
  addedtoParent = false;
}

// _pos keeps the raw value, even off the track; only the lookup is clamped. NaN is caught first
// because std::clamp would pass it through to the index cast.
void Ball::setPos(double p) {
  _pos = p;
  const TrackArray* arr = trackOf(level);
  if (!view || !arr || arr->empty()) return;
  const double last = static_cast<double>(arr->size() - 1);
  const double clamped = std::clamp(std::isnan(p) ? 0.0 : p, 0.0, last);
  const TrackPoint& pt = (*arr)[static_cast<size_t>(clamped)];

  view->x = pt.x;
  view->y = pt.y;
  view->rotation = pt.rotation - std::numbers::pi / 2;
  if (shadow) {
    shadow->x = pt.x - 2;
    shadow->y = pt.y + 10;
  }

  if (addedtoParent) {
    // With _pos 100 and oriFrame 1: 100 / 1.309 + 1 is 77.39, times 1.2 is 92.87, so frame 92. The
    // finite check keeps NaN and infinity out of the integer cast.
    const double f = (_pos / oneFrameLength + oriFrame) * 1.2;
    if (std::isfinite(f)) {
      // Truncate, then take the remainder with the dividend's sign; a
      // negative frame only happens off the track, where nobody sees it.
      const int frame = static_cast<int>(std::max(0LL, static_cast<long long>(f) % kRollFrames));
      if (frame != frameShown_) {
        view->setFrame(frame);
        frameShown_ = frame;
      }
    }
  }

  // The first and last track points count as off the track, so a clamped ball is hidden there.
  // Coming back shows the view and shadow again; glow and dazzle sprite are only ever hidden here.
  const bool seen = clamped > 0 && clamped < last;
  view->visible = seen;
  const std::shared_ptr<Shine> glow = shine.lock();
  if (seen) {
    if (shadow) shadow->visible = true;
    if (glow && glow->view) {
      glow->view->x = pt.x;
      glow->view->y = pt.y;
      glow->view->rotation = view->rotation;
    }
    if (dazzling && dazzling->visible) {
      dazzling->x = pt.x;
      dazzling->y = pt.y;
    }
  } else {
    if (dazzling) dazzling->visible = false;
    if (shadow) shadow->visible = false;
    if (glow && glow->view) glow->view->visible = false;
  }
}

// From _pos 120.7 this reads track point 170. Past the end it gives the last point, and without a
// track a default point.
pf::Point Ball::getNextBallPos() const {
  const TrackPoint* pt = pointAt(level, std::trunc(_pos + idInWid));
  return pt ? pf::Point{pt->x, pt->y} : pf::Point{};
}

double Ball::getNextBallRotation() const {
  const TrackPoint* pt = pointAt(level, std::trunc(_pos + idInWid));
  return pt ? pt->rotation : 0;
}

// From _pos 30.5 the sum is -19.5, which clamps to track point 0.
pf::Point Ball::getPrevBallPos() const {
  const TrackPoint* pt = pointAt(level, std::trunc(_pos - idInWid));
  return pt ? pf::Point{pt->x, pt->y} : pf::Point{};
}

double Ball::getPrevBallRotation() const {
  const TrackPoint* pt = pointAt(level, std::trunc(_pos - idInWid));
  return pt ? pt->rotation : 0;
}

// The ball keeps its sprites and addedtoParent stays unchanged; only the display links go.
void Ball::removeFromParent() {
  if (view && view->parent()) view->removeFromParent();
  if (shadow && shadow->parent()) shadow->removeFromParent();
  if (auto glow = shine.lock(); glow && glow->view && glow->view->parent()) glow->view->removeFromParent();
  if (dazzling && dazzling->parent()) dazzling->removeFromParent();
}

}  // namespace mv
