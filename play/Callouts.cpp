/*
 * Finds a spot for a callout by trying a fixed list of places and scoring each by the area it
 * would cover. addAimLine appends boxes to the avoid list, and place weighs candidates, stretched
 * by risingBox, against that list. Nothing is kept between calls.
 */
#include "play/Callouts.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

double overlapArea(const pf::Rect& a, const pf::Rect& b) {
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  // Both sides are tested because two negative ones would multiply to a positive area; boxes that
  // only touch give 0.
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

pf::Rect Callouts::risingBox(const pf::Rect& now) { return {now.x, now.y - rise, now.w, now.h + rise}; }

pf::Point Callouts::place(pf::Point want, double w, double h, const std::vector<pf::Rect>& avoid,
                          const pf::Rect& screen) {
  constexpr double m = 4;  // from the screen's edges
  auto clamp = [&](pf::Point p) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the callout outgrows the screen.
    return pf::Point{
        std::clamp(p.x, screen.x + m, std::max(screen.x + m, screen.x + screen.w - w - m)),
        std::clamp(p.y, screen.y + rise + m, std::max(screen.y + rise + m, screen.y + screen.h - h - m))};
  };
  auto cover = [&](pf::Point p) {
    const pf::Rect mine = risingBox({p.x, p.y, w, h});
    double a = 0;
    for (const pf::Rect& r : avoid) a += overlapArea(mine, r);
    return a;
  };
  // Up first (callouts rise), then down, then to either side, a step further each time.
  std::vector<pf::Point> tries = {want};
  // With h = 40 a step is 70 and a rising box 100 high, so two steps clear another callout of that
  // height.
  const double stepY = h + rise / 2, stepX = w / 2 + 8;
  for (int k = 1; k <= 8; ++k) {
    tries.push_back({want.x, want.y - k * stepY});
    tries.push_back({want.x, want.y + k * stepY});
  }
  for (int k = 1; k <= 4; ++k)
    for (int dy = -2; dy <= 2; ++dy) {
      tries.push_back({want.x - k * stepX, want.y + dy * stepY});
      tries.push_back({want.x + k * stepX, want.y + dy * stepY});
    }
  pf::Point best = clamp(want);
  double bestCover = cover(best);
  for (const pf::Point& t : tries) {
    if (bestCover == 0) break;
    const pf::Point p = clamp(t);
    const double c = cover(p);
    // Strictly less, so on a tie the earlier try stays.
    if (c < bestCover) {
      best = p;
      bestCover = c;
    }
  }
  return best;
}

void Callouts::addAimLine(std::vector<pf::Rect>* avoid, pf::Point shooter, std::optional<pf::Point> target,
                          double ballWidth, double shooterRadius) {
  avoid->push_back(
      {shooter.x - shooterRadius, shooter.y - shooterRadius, 2 * shooterRadius, 2 * shooterRadius});
  if (!target) return;
  const double dx = target->x - shooter.x, dy = target->y - shooter.y;
  const double len = std::hypot(dx, dy);
  // A ball-wide strip along the line, as boxes a ball apart.
  const int steps = std::max(1, static_cast<int>(len / ballWidth));
  // Starts at 1 since the shooter's box covers the start; length 100 with balls 30 wide gives 3
  // boxes, the last on the target.
  for (int k = 1; k <= steps; ++k) {
    const double t = static_cast<double>(k) / steps;
    const double x = shooter.x + dx * t, y = shooter.y + dy * t;
    avoid->push_back({x - ballWidth / 2, y - ballWidth / 2, ballWidth, ballWidth});
  }
  const double r = 3 * ballWidth;
  avoid->push_back({target->x - r, target->y - r, 2 * r, 2 * r});
}

}  // namespace mv
