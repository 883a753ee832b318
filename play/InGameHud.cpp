// What the play screen tells the player beside the chain: the running score
// and the level in a corner clear of the track, the level banner of the star
// roll, combo and chain callouts, and the aim guide.
#include <algorithm>
#include <cmath>

#include "balls/Ball.h"
#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "core/PlayerSettings.h"
#include "level/Map.h"
#include "platform/Trace.h"
#include "platform/Tween.h"
#include "play/Callouts.h"
#include "play/FirstHint.h"
#include "play/InGame.h"
#include "play/PowBar.h"
#include "play/Shooter.h"
#include "utils/Tools.h"

namespace mv {

namespace {

constexpr const char* kFont = "assets/fonts/Ovrelda.ttf";
// The read-out is laid out for a 640-unit-high screen and scaled with it.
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
// Aim guide: one dot every few flight steps, faint and small.
constexpr int kGuideDots = 60;
constexpr int kGuideStepsPerDot = 3;
constexpr double kGuideDotR = 3.5;
constexpr double kGuideAlpha = 0.55;

// The read-out's scale: with the screen, but still readable on a small one.
double hudScale() { return std::max(DeviceProfile::gameHeight / kDesignHeight, 0.72); }

std::shared_ptr<pf::TextField> makeText(int size, unsigned rgb) {
  auto t = std::make_shared<pf::TextField>(Assets::getFont(kFont), size, rgb);
  t->mouseEnabled = false;
  t->mouseChildren = false;
  return t;
}

// The visible area in ball-layer units.
double visibleW() { return DeviceProfile::gameWidth / (Map::layerScale > 0 ? Map::layerScale : 1); }
double visibleH() { return DeviceProfile::gameHeight / (Map::layerScale > 0 ? Map::layerScale : 1); }

}  // namespace

// ---- Score and level -------------------------------------------------------

void InGame::createHud() {
  infoLayer = std::make_shared<pf::Node>();
  infoLayer->mouseEnabled = false;
  infoLayer->mouseChildren = false;

  hudLayer = std::make_shared<pf::Node>();
  hudLayer->setScale(hudScale());
  hudPlate = pf::Shape::roundRect(0, 0, kHudW, kHudH, 18, 18, 0x000000, 0.35);
  hudLayer->addChild(hudPlate);
  hudLevelText = makeText(kHudLevelSize, kHudLevelColor);
  hudLevelText->setWidth(kHudW - 24);
  hudLevelText->x = 12;
  hudLevelText->y = 5;
  hudLayer->addChild(hudLevelText);
  hudScoreText = makeText(kHudScoreSize, kHudScoreColor);
  hudScoreText->setWidth(kHudW - 24);
  hudScoreText->x = 12;
  hudScoreText->y = 24;
  hudLayer->addChild(hudScoreText);
  infoLayer->addChild(hudLayer);

  levelBanner = std::make_shared<pf::Node>();
  levelBannerText = makeText(kBannerSize, kBannerColor);
  levelBanner->addChild(levelBannerText);
  levelBanner->x = DeviceProfile::gameWidth / 2;
  levelBanner->y = DeviceProfile::gameHeight * 0.38;
  levelBanner->setScale(DeviceProfile::gameHeight / kDesignHeight);
  levelBanner->visible = false;
  infoLayer->addChild(levelBanner);
}

std::vector<InGame::HudSpot> InGame::hudCorners() const {
  const double s = hudScale();
  const double w = kHudW * s, h = kHudH * s, m = kHudMargin * s, lineH = kHudLineH * s;
  const double gw = DeviceProfile::gameWidth, gh = DeviceProfile::gameHeight;
  const pf::Rect bar = barClip ? barClip->boundsInParent() : pf::Rect{0, 0, 0, 0};
  const pf::Rect pause = pauseButton ? pauseButton->boundsInParent() : pf::Rect{gw, 0, 0, 0};
  // The bottom corners first; then one line along the top edge beside the
  // bar or the pause button (which take the top corners); then under them;
  // last, one line along the bottom edge.
  return {{{m, gh - h - m, w, h}, false},           {{gw - w - m, gh - h - m, w, h}, false},
          {{bar.x + bar.w + m, 1, w, lineH}, true}, {{pause.x - w - m, 1, w, lineH}, true},
          {{m, bar.y + bar.h + m, w, h}, false},    {{gw - w - m, pause.y + pause.h + m, w, h}, false},
          {{m, gh - lineH - 1, w, lineH}, true},    {{gw - w - m, gh - lineH - 1, w, lineH}, true}};
}

int InGame::trackPointsUnder(const pf::Rect& box, const TrackArray& track, double layerScale) {
  // A ball reaches its radius around its track point; the track's hidden
  // lead-in (outside the screen) cannot be covered anyway.
  const double r = Map::ballWidthHalf * layerScale;
  int n = 0;
  for (const TrackPoint& p : track) {
    const double x = p.x * layerScale, y = p.y * layerScale;
    if (x + r > box.x && x - r < box.x + box.w && y + r > box.y && y - r < box.y + box.h) ++n;
  }
  return n;
}

void InGame::placeHud() {
  if (!hudLayer) return;
  const auto corners = hudCorners();
  const TrackArray& track = *Map::currentTrack;
  size_t best = 0;
  int bestCount = -1;
  std::vector<pf::JsonRaw> counts;
  for (size_t k = 0; k < corners.size(); ++k) {
    int n = trackPointsUnder(corners[k].box, track, Map::layerScale);
    // Keep clear of the shooter and its waiting ball as well.
    if (shooter) {
      const double sx = shooter->x * Map::layerScale, sy = shooter->y * Map::layerScale;
      const double rr = (shooterWaitBallR + Map::ballWidth) * Map::layerScale;
      const pf::Rect& c = corners[k].box;
      if (sx + rr > c.x && sx - rr < c.x + c.w && sy + rr > c.y && sy - rr < c.y + c.h) n += 1000;
    }
    counts.push_back(pf::jsonInt(n));
    if (bestCount < 0 || n < bestCount) {
      best = k;
      bestCount = n;
    }
    if (n == 0) break;
  }
  hudCorner = static_cast<int>(best);
  hudCovered = bestCount;
  const HudSpot& spot = corners[best];
  pf::trace("hud", {{"place", pf::jsonInt(hudCorner)},
                    {"covered", pf::jsonInt(bestCount)},
                    {"tried", pf::jsonArray(counts)}});
  hudLayer->x = spot.box.x;
  hudLayer->y = spot.box.y;
  // Right-hand places read from the right edge.
  const bool right = spot.box.x + spot.box.w / 2 > DeviceProfile::gameWidth / 2;
  const auto align = right ? pf::TextField::Align::Right : pf::TextField::Align::Left;
  if (spot.oneLine) {
    // Level on the left, score on the right of one short plate.
    hudPlate->box.h = kHudLineH;
    hudLevelText->setAlign(pf::TextField::Align::Left);
    hudScoreText->setAlign(pf::TextField::Align::Right);
    hudLevelText->y = (kHudLineH - hudLevelText->textHeight()) / 2;
    hudScoreText->setSize(kHudLineScoreSize);
    hudScoreText->y = (kHudLineH - hudScoreText->textHeight()) / 2;
  } else {
    hudPlate->box.h = kHudH;
    hudLevelText->setAlign(align);
    hudScoreText->setAlign(align);
    hudLevelText->y = 5;
    hudScoreText->setSize(kHudScoreSize);
    hudScoreText->y = 24;
  }
}

void InGame::startReadOuts() {
  shotStreak = 0;
  placeHud();
  updateHud();
  updateLevelBanner(0);
  updateAimGuide();
  if (firstHint) firstHint->levelStarted(replaying());
}

int InGame::hudScore() const { return totalScore + scoreThisLevel; }

void InGame::updateHud() {
  if (!hudLayer) return;
  hudLevelText->setText("LEVEL " + std::to_string(currentLevel));
  hudScoreText->setText(std::to_string(hudScore()));
}

void InGame::updateLevelBanner(double progress) {
  if (!levelBanner) return;
  const std::string text = "LEVEL " + std::to_string(currentLevel);
  if (levelBannerText->text() != text) {
    levelBannerText->setText(text);
    levelBannerText->x = -levelBannerText->textWidth() / 2;
    levelBannerText->y = -levelBannerText->textHeight() / 2;
  }
  // In over the first tenth of the roll, out over its last quarter.
  const double a = progress < 0.1 ? progress / 0.1 : progress > 0.75 ? (1 - progress) / 0.25 : 1;
  levelBanner->alpha = std::clamp(a, 0.0, 1.0);
  levelBanner->visible = progress < 1;
  const double s = DeviceProfile::gameHeight / kDesignHeight;
  levelBanner->setScale(s * (0.92 + 0.08 * std::min(1.0, progress / 0.1)));
}

// ---- Callouts --------------------------------------------------------------

pf::Point InGame::clampToScreen(double x, double y, double w, double h, double rise) {
  // Ball-layer units; a text rises by `rise` while it fades.
  const double vw = visibleW(), vh = visibleH(), m = 4;
  return {std::clamp(x, m, std::max(m, vw - w - m)), std::clamp(y, rise + m, std::max(rise + m, vh - h - m))};
}

void InGame::onRunResult(int size, bool isAuto, double x, double y) {
  if (size < 3) {
    if (!isAuto) shotStreak = 0;
    return;
  }
  if (isAuto) {
    // The shot's run plus every run the closing gaps removed after it.
    if (_maxCombo >= 1)
      showCallout("COMBO \xC3\x97" + std::to_string(_maxCombo + 1), _maxCombo + 1, x, y, kComboColor);
    return;
  }
  ++shotStreak;
  if (shotStreak >= kChainCalloutFrom)
    showCallout("CHAIN \xC3\x97" + std::to_string(shotStreak), shotStreak - 1, x, y, kChainColor);
}

void InGame::showCallout(const std::string& str, int n, double x, double y, unsigned rgb) {
  if (!floatingTextLayer) return;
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
  std::erase_if(liveCallouts, [](const std::weak_ptr<pf::Node>& c) {
    auto n = c.lock();
    return !n || !n->parent();
  });
  std::vector<pf::Rect> avoid;
  for (const auto& c : liveCallouts) {
    // At its full size: one that is still popping up is drawn smaller.
    auto o = c.lock();
    const pf::Rect r = o->boundsInParent();
    const double k = 1 / std::max(0.1, o->scaleX);
    avoid.push_back(Callouts::risingBox({o->x - r.w * k / 2, o->y - r.h * k / 2, r.w * k, r.h * k}));
  }
  if (shooter)
    Callouts::addAimLine(&avoid, {shooter->x, shooter->y}, aimTarget(), Map::ballWidth, shooterWaitBallR);
  const pf::Point p =
      Callouts::place({x - w / 2, y - 70 - h / 2}, w, h, avoid, {0, 0, visibleW(), visibleH()});
  holder->x = p.x + w / 2;
  holder->y = p.y + h / 2;
  holder->setScale(0.6);
  floatingTextLayer->addChild(holder);
  liveCallouts.push_back(holder);
  pf::trace("callout", {{"text", pf::jsonString(str)}});
  const double endY = holder->y - 60;
  pf::Tweens::to(holder.get(), {{&holder->scaleX, 1}, {&holder->scaleY, 1}}, kCalloutPopSeconds,
                 pf::Ease::QuadOut, {}, [holder, endY] {
                   pf::Tweens::to(holder.get(), {{&holder->alpha, 0}, {&holder->y, endY}}, kCalloutSeconds,
                                  pf::Ease::Linear, {}, [holder] { onShowAniTextComplete(holder.get()); });
                 });
}

// ---- Aim guide -------------------------------------------------------------

void InGame::createAimGuide() {
  aimGuideLayer = std::make_shared<pf::Node>();
  aimGuideLayer->mouseEnabled = false;
  aimGuideLayer->mouseChildren = false;
  aimGuideLayer->alpha = kGuideAlpha;
  // Dots keep a visible size where the layer is drawn small.
  const double r = std::max(kGuideDotR, 2.5 / Map::layerScale);
  for (int k = 0; k < kGuideDots; ++k) {
    auto d = pf::Shape::circle(0, 0, r, 0xFFFFFF, 1);
    d->visible = false;
    aimGuideLayer->addChild(d);
    aimDots.push_back(d);
  }
  aimGuideLayer->visible = false;
}

std::optional<pf::Point> InGame::aimTarget(std::vector<pf::Point>* path) const {
  if (!shooter || !chainBalls) return std::nullopt;
  const double th = theta();
  const double vx = std::cos(th) * Ball::flyingSpeed, vy = std::sin(th) * Ball::flyingSpeed;
  const double lastIndex = Map::currentTrack ? static_cast<double>(Map::currentTrack->size()) - 1 : 0;
  const double half = Map::ballWidthHalf, width = Map::ballWidth;
  double bx = shooter->x, by = shooter->y;
  const BallList& chain = *chainBalls;
  // The flight of a shot fired now, step by step, against the chain as it
  // stands, with the flying-ball step's own catch rule.
  auto inStage = [](double x, double y) {
    return x > 0 && x < std::max(DeviceProfile::gameWidth, visibleW()) && y > 0 &&
           y < std::max(DeviceProfile::gameHeight, visibleH());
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

void InGame::updateAimGuide() {
  if (!aimGuideLayer) return;
  const bool want = PlayerSettings::aimGuide() && rollingSoundStopped && !gameIsOver && readyForShootBall &&
                    chainBalls && !chainBalls->empty();
  aimGuideLayer->visible = want;
  if (!want) return;
  // The flight's steps, in a buffer kept between frames.
  std::vector<pf::Point>& path = aimPath;
  path.clear();
  const std::optional<pf::Point> hit = aimTarget(&path);
  // Dots stop one ball radius short of the ball the shot would touch.
  size_t n = path.size();
  if (hit) {
    while (n > 0 && Tools::distance(path[n - 1].x, path[n - 1].y, hit->x, hit->y) < Map::ballWidth) --n;
  }
  size_t dot = 0;
  // The first few steps lie under the shooter and its ready ball.
  for (size_t i = 3; i < n && dot < aimDots.size(); i += kGuideStepsPerDot) {
    aimDots[dot]->x = path[i].x;
    aimDots[dot]->y = path[i].y;
    aimDots[dot]->visible = true;
    ++dot;
  }
  for (; dot < aimDots.size(); ++dot) aimDots[dot]->visible = false;
}

}  // namespace mv
