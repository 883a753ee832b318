#include "play/ReadOuts.h"

#include <algorithm>
#include <cmath>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "level/Map.h"
#include "platform/Trace.h"
#include "platform/Tween.h"
#include "play/Callouts.h"

namespace mv {

namespace {

constexpr const char* kFont = "assets/fonts/Ovrelda.ttf";
// The plate is laid out for a 640-unit-high screen and scaled with it.
constexpr double kDesignHeight = 640;
constexpr double kHudW = 200, kHudH = 60, kHudMargin = 8;
constexpr double kHudLineH = 22;  // the one-line form along the top edge
constexpr int kHudLineScoreSize = 18;
constexpr int kHudScoreSize = 26, kHudLevelSize = 16;
constexpr unsigned kHudScoreColor = 0xFFFFFF, kHudLevelColor = 0xFFE9A0;
constexpr int kBannerSize = 60;
constexpr unsigned kBannerColor = 0xFFE9A0;
constexpr unsigned kComboColor = 0xFFB347, kChainColor = 0x7FE8FF;
constexpr int kChainCalloutFrom = 3;  // a run of three scoring shots
constexpr double kCalloutSeconds = 1.0;
constexpr double kCalloutPopSeconds = 0.15;

// The plate's scale: with the screen, but still readable on a small one.
double hudScale() { return std::max(DeviceProfile::gameHeight / kDesignHeight, 0.72); }

std::shared_ptr<pf::TextField> makeText(int size, unsigned rgb) {
  auto t = std::make_shared<pf::TextField>(Assets::getFont(kFont), size, rgb);
  t->mouseEnabled = false;
  t->mouseChildren = false;
  return t;
}

}  // namespace

// ---- Score and level -------------------------------------------------------

ReadOuts::ReadOuts() {
  layer_ = std::make_shared<pf::Node>();
  layer_->mouseEnabled = false;
  layer_->mouseChildren = false;

  plateLayer_ = std::make_shared<pf::Node>();
  plateLayer_->setScale(hudScale());
  plateShape_ = pf::Shape::roundRect(0, 0, kHudW, kHudH, 18, 18, 0x000000, 0.35);
  plateLayer_->addChild(plateShape_);
  levelText_ = makeText(kHudLevelSize, kHudLevelColor);
  levelText_->setWidth(kHudW - 24);
  levelText_->x = 12;
  levelText_->y = 5;
  plateLayer_->addChild(levelText_);
  scoreText_ = makeText(kHudScoreSize, kHudScoreColor);
  scoreText_->setWidth(kHudW - 24);
  scoreText_->x = 12;
  scoreText_->y = 24;
  plateLayer_->addChild(scoreText_);
  layer_->addChild(plateLayer_);

  banner_ = std::make_shared<pf::Node>();
  bannerText_ = makeText(kBannerSize, kBannerColor);
  banner_->addChild(bannerText_);
  banner_->x = DeviceProfile::gameWidth / 2;
  banner_->y = DeviceProfile::gameHeight * 0.38;
  banner_->setScale(DeviceProfile::gameHeight / kDesignHeight);
  banner_->visible = false;
  layer_->addChild(banner_);
}

std::vector<ReadOuts::Spot> ReadOuts::corners(const pf::Rect& bar, const pf::Rect& pause) {
  const double s = hudScale();
  const double w = kHudW * s, h = kHudH * s, m = kHudMargin * s, lineH = kHudLineH * s;
  const double gw = DeviceProfile::gameWidth, gh = DeviceProfile::gameHeight;
  // The bottom corners first; then one line along the top edge beside the
  // bar or the pause button (which take the top corners); then under them;
  // last, one line along the bottom edge.
  return {{{m, gh - h - m, w, h}, false},           {{gw - w - m, gh - h - m, w, h}, false},
          {{bar.x + bar.w + m, 1, w, lineH}, true}, {{pause.x - w - m, 1, w, lineH}, true},
          {{m, bar.y + bar.h + m, w, h}, false},    {{gw - w - m, pause.y + pause.h + m, w, h}, false},
          {{m, gh - lineH - 1, w, lineH}, true},    {{gw - w - m, gh - lineH - 1, w, lineH}, true}};
}

int ReadOuts::trackPointsUnder(const pf::Rect& box, const TrackArray& track, double layerScale) {
  // A ball reaches its radius around its track point; the track's hidden
  // lead-in (outside the screen) cannot be covered anyway.
  const double r = Map::ballWidthHalf * layerScale;
  int n = 0;
  for (const TrackPoint& p : track) {
    const double x = (p.x + Map::layerOffsetX) * layerScale, y = p.y * layerScale;
    if (x + r > box.x && x - r < box.x + box.w && y + r > box.y && y - r < box.y + box.h) ++n;
  }
  return n;
}

void ReadOuts::place(const Clearance& c) {
  const auto spots = corners(c.bar, c.pause);
  static const TrackArray kNoTrack;
  const TrackArray& track = c.track ? *c.track : kNoTrack;
  size_t best = 0;
  int bestCount = -1;
  std::vector<pf::JsonRaw> counts;
  for (size_t k = 0; k < spots.size(); ++k) {
    int n = trackPointsUnder(spots[k].box, track, c.layerScale);
    // Keep clear of the shooter and its waiting ball as well.
    if (c.hasShooter) {
      const double sx = (c.shooterX + Map::layerOffsetX) * c.layerScale, sy = c.shooterY * c.layerScale;
      const double rr = c.shooterReach * c.layerScale;
      const pf::Rect& b = spots[k].box;
      if (sx + rr > b.x && sx - rr < b.x + b.w && sy + rr > b.y && sy - rr < b.y + b.h) n += 1000;
    }
    counts.push_back(pf::jsonInt(n));
    if (bestCount < 0 || n < bestCount) {
      best = k;
      bestCount = n;
    }
    if (n == 0) break;
  }
  corner_ = static_cast<int>(best);
  covered_ = bestCount;
  const Spot& spot = spots[best];
  pf::trace("hud", {{"place", pf::jsonInt(corner_)},
                    {"covered", pf::jsonInt(bestCount)},
                    {"tried", pf::jsonArray(counts)}});
  plateLayer_->x = spot.box.x;
  plateLayer_->y = spot.box.y;
  // Right-hand places read from the right edge.
  const bool right = spot.box.x + spot.box.w / 2 > DeviceProfile::gameWidth / 2;
  const auto align = right ? pf::TextField::Align::Right : pf::TextField::Align::Left;
  oneLine_ = spot.oneLine;
  if (spot.oneLine) {
    // Level on the left, score on the right of one short plate.
    plateShape_->box.h = kHudLineH;
    levelText_->setAlign(pf::TextField::Align::Left);
    scoreText_->setAlign(pf::TextField::Align::Right);
    levelText_->y = (kHudLineH - levelText_->textHeight()) / 2;
    scoreText_->setSize(kHudLineScoreSize);
    scoreText_->y = (kHudLineH - scoreText_->textHeight()) / 2;
  } else {
    plateShape_->box.h = kHudH;
    levelText_->setAlign(align);
    scoreText_->setAlign(align);
    levelText_->y = 5;
    scoreText_->setSize(kHudScoreSize);
    scoreText_->y = 24;
  }
}

void ReadOuts::startLevel(const Clearance& c, int level, int score) {
  shotStreak_ = 0;
  place(c);
  update(level, score);
  updateBanner(level, 0);
}

void ReadOuts::update(int level, int score) {
  levelText_->setSize(kHudLevelSize);
  levelText_->setText("LEVEL " + std::to_string(level) +
                      (difficultyTag_.empty() ? "" : "  " + difficultyTag_));
  scoreText_->setText(std::to_string(score));
  if (!oneLine_) return;
  // On one line a long total would run into the level and its difficulty:
  // both give way in proportion.
  constexpr double kGap = 10;
  scoreText_->setSize(kHudLineScoreSize);
  const double need = levelText_->textWidth() + scoreText_->textWidth();
  const double room = kHudW - 24 - kGap;
  if (need > room) {
    const double f = room / need;
    levelText_->setSize(std::max(6, static_cast<int>(kHudLevelSize * f)));
    scoreText_->setSize(std::max(6, static_cast<int>(kHudLineScoreSize * f)));
  }
  levelText_->y = (kHudLineH - levelText_->textHeight()) / 2;
  scoreText_->y = (kHudLineH - scoreText_->textHeight()) / 2;
}

void ReadOuts::updateBanner(int level, double progress) {
  const std::string text = "LEVEL " + std::to_string(level);
  if (bannerText_->text() != text) {
    bannerText_->setText(text);
    bannerText_->x = -bannerText_->textWidth() / 2;
    bannerText_->y = -bannerText_->textHeight() / 2;
  }
  // In over the first tenth of the roll, out over its last quarter.
  const double a = progress < 0.1 ? progress / 0.1 : progress > 0.75 ? (1 - progress) / 0.25 : 1;
  banner_->alpha = std::clamp(a, 0.0, 1.0);
  banner_->visible = progress < 1;
  const double s = DeviceProfile::gameHeight / kDesignHeight;
  banner_->setScale(s * (0.92 + 0.08 * std::min(1.0, progress / 0.1)));
}

// ---- Callouts --------------------------------------------------------------

pf::Point ReadOuts::clampToScreen(double x, double y, double w, double h, double rise) {
  // Field units (the visible part starts left of 0 where the layer is
  // shifted right); a text rises by `rise` while it fades.
  const double vw = Map::visibleWidth(), vh = Map::visibleHeight(), m = 4, left = -Map::layerOffsetX;
  return {std::clamp(x, left + m, left + std::max(m, vw - w - m)),
          std::clamp(y, rise + m, std::max(rise + m, vh - h - m))};
}

void ReadOuts::runResult(int size, bool isAuto, int combo, double x, double y, pf::Node* textLayer,
                         const std::vector<pf::Rect>& keepClear) {
  if (size < 3) {
    if (!isAuto) shotStreak_ = 0;
    return;
  }
  if (isAuto) {
    // The shot's run plus every run the closing gaps removed after it.
    if (combo >= 1)
      showCallout("COMBO \xC3\x97" + std::to_string(combo + 1), combo + 1, x, y, kComboColor, textLayer,
                  keepClear);
    return;
  }
  ++shotStreak_;
  if (shotStreak_ >= kChainCalloutFrom)
    showCallout("CHAIN \xC3\x97" + std::to_string(shotStreak_), shotStreak_ - 1, x, y, kChainColor, textLayer,
                keepClear);
}

void ReadOuts::showCallout(const std::string& str, int n, double x, double y, unsigned rgb,
                           pf::Node* textLayer, const std::vector<pf::Rect>& keepClear) {
  if (!textLayer) return;
  // Bigger for bigger numbers, up to a cap that still fits a small screen.
  const int size = 34 + 8 * std::clamp(n - 2, 0, 5);
  auto holder = std::make_shared<pf::Node>();
  holder->mouseEnabled = false;
  holder->mouseChildren = false;
  // A dark copy behind keeps the text readable on a bright track.
  auto shadow = makeText(size, 0x000000);
  shadow->setText(str);
  shadow->alpha = 0.55;
  auto tf = makeText(size, rgb);
  tf->setText(str);
  const double w = tf->textWidth(), h = tf->textHeight();
  tf->x = -w / 2;
  tf->y = -h / 2;
  shadow->x = tf->x + 3;
  shadow->y = tf->y + 3;
  holder->addChild(shadow);
  holder->addChild(tf);
  // Above the run's "+points" text, inside the screen, clear of the callouts
  // still showing and of what the player is aiming at.
  std::erase_if(liveCallouts_, [](const std::weak_ptr<pf::Node>& c) {
    auto node = c.lock();
    return !node || !node->parent();
  });
  std::vector<pf::Rect> avoid = keepClear;
  for (const auto& c : liveCallouts_) {
    // At its full size: one that is still popping up is drawn smaller.
    auto o = c.lock();
    const pf::Rect r = o->boundsInParent();
    const double k = 1 / std::max(0.1, o->scaleX);
    avoid.push_back(Callouts::risingBox({o->x - r.w * k / 2, o->y - r.h * k / 2, r.w * k, r.h * k}));
  }
  const pf::Point p = Callouts::place({x - w / 2, y - 70 - h / 2}, w, h, avoid,
                                      {-Map::layerOffsetX, 0, Map::visibleWidth(), Map::visibleHeight()});
  holder->x = p.x + w / 2;
  holder->y = p.y + h / 2;
  holder->setScale(0.6);
  textLayer->addChild(holder);
  liveCallouts_.push_back(holder);
  pf::trace("callout", {{"text", pf::jsonString(str)}});
  const double endY = holder->y - 60;
  pf::Tweens::to(holder.get(), {{&holder->scaleX, 1}, {&holder->scaleY, 1}}, kCalloutPopSeconds,
                 pf::Ease::QuadOut, {}, [holder, endY] {
                   pf::Tweens::to(holder.get(), {{&holder->alpha, 0}, {&holder->y, endY}}, kCalloutSeconds,
                                  pf::Ease::Linear, {}, [holder] {
                                    if (holder->parent()) holder->removeFromParent();
                                  });
                 });
}

}  // namespace mv
