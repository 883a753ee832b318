#include "play/AimGuide.h"

#include <algorithm>
#include <cmath>

#include "balls/Ball.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "utils/Tools.h"

namespace mv {

namespace {
// One dot every few flight steps, faint and small.
constexpr int kGuideDots = 60;
constexpr int kGuideStepsPerDot = 3;
constexpr double kGuideDotR = 3.5;
constexpr double kGuideAlpha = 0.55;
}  // namespace

AimGuide::AimGuide(double layerScale) {
  layer_ = std::make_shared<pf::Node>();
  layer_->mouseEnabled = false;
  layer_->mouseChildren = false;
  layer_->alpha = kGuideAlpha;
  // Dots keep a visible size where the layer is drawn small.
  const double r = std::max(kGuideDotR, 2.5 / layerScale);
  for (int k = 0; k < kGuideDots; ++k) {
    auto d = pf::Shape::circle(0, 0, r, 0xFFFFFF, 1);
    d->visible = false;
    layer_->addChild(d);
    dots_.push_back(d);
  }
  layer_->visible = false;
}

std::optional<pf::Point> AimGuide::target(double x, double y, double theta, const BallList& chain,
                                          double lastIndex, std::vector<pf::Point>* path) {
  const double vx = std::cos(theta) * Ball::flyingSpeed, vy = std::sin(theta) * Ball::flyingSpeed;
  const double half = Map::ballWidthHalf, width = Map::ballWidth;
  double bx = x, by = y;
  // The flight of a shot fired now, step by step, against the chain as it
  // stands, with the flying-ball step's own catch rule.
  auto inStage = [](double px, double py) {
    return px > 0 && px < std::max(DeviceProfile::gameWidth, Map::visibleWidth()) && py > 0 &&
           py < std::max(DeviceProfile::gameHeight, Map::visibleHeight());
  };
  for (int step = 0; step < 400 && inStage(bx, by); ++step) {
    bx += vx;
    by += vy;
    if (path) path->push_back({bx, by});
    for (size_t k = chain.size(); k-- > 0;) {
      const BallPtr& h = chain[k];
      if (!h->view) continue;
      const double hx = h->view->x, hy = h->view->y;
      if (!Tools::hitTest(bx, hx, by, hy, half)) continue;
      if (h->isDead || h->getPos() <= 50 || h->getPos() > lastIndex) continue;
      if (Tools::distance(bx, by, hx, hy) > width) continue;
      return pf::Point{hx, hy};
    }
  }
  return std::nullopt;
}

void AimGuide::show(double x, double y, double theta, const BallList& chain, double lastIndex) {
  layer_->visible = true;
  // The flight's steps, in a buffer kept between frames.
  std::vector<pf::Point>& path = path_;
  path.clear();
  const std::optional<pf::Point> hit = target(x, y, theta, chain, lastIndex, &path);
  // Dots stop one ball radius short of the ball the shot would touch.
  size_t n = path.size();
  if (hit) {
    while (n > 0 && Tools::distance(path[n - 1].x, path[n - 1].y, hit->x, hit->y) < Map::ballWidth) --n;
  }
  size_t dot = 0;
  // The first few steps lie under the shooter and its ready ball.
  for (size_t i = 3; i < n && dot < dots_.size(); i += kGuideStepsPerDot) {
    dots_[dot]->x = path[i].x;
    dots_[dot]->y = path[i].y;
    dots_[dot]->visible = true;
    ++dot;
  }
  for (; dot < dots_.size(); ++dot) dots_[dot]->visible = false;
}

}  // namespace mv
