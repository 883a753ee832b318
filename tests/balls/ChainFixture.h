// A small world for chain tests and benchmarks: a straight track, a tiny
// in-memory atlas with every frame name the balls and effects ask for, and a
// play screen stand-in that records what the chain asks of it.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "app/Orv.h"
#include "balls/Ball.h"
#include "balls/InGameBase.h"
#include "balls/Manager.h"
#include "balls/Pool.h"
#include "balls/Shine.h"
#include "level/Map.h"
#include "platform/Image.h"
#include "platform/SpriteSheet.h"
#include "platform/Tween.h"

namespace mv::test {

// Frames of the test atlases.
inline constexpr int kBurstFrames = 10;
inline constexpr int kExplosionFrames = 4;
inline constexpr int kGlowFrames = 3;

inline std::string frameXml(const std::vector<std::string>& names) {
  std::string xml = "<TextureAtlas imagePath=\"test.png\">\n";
  for (const auto& n : names)
    xml += "  <SubTexture name=\"" + n + "\" x=\"0\" y=\"0\" width=\"2\" height=\"2\"/>\n";
  return xml + "</TextureAtlas>\n";
}

inline std::string numbered(const std::string& name, int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", i);
  return name + buf;
}

inline std::shared_ptr<pf::Atlas> makeBallAtlas() {
  std::vector<std::string> names;
  for (const auto& c : Ball::colors)
    for (int i = 0; i < 120; ++i) names.push_back(numbered(c, i));
  for (const auto& c : Ball::colors)
    for (int i = 0; i < kBurstFrames; ++i) names.push_back(numbered("ex_" + c, i));
  for (int i = 0; i < kExplosionFrames; ++i) names.push_back(numbered("baoZha", i));
  names.push_back("ballShadow");
  names.push_back("dazzlingBall");
  return pf::Atlas::create(pf::Image::blank(4, 4), frameXml(names));
}

inline std::shared_ptr<pf::Atlas> makeShineAtlas() {
  std::vector<std::string> names;
  for (const auto& t : Shine::typesArr)
    for (const auto& c : Shine::colors)
      for (int i = 0; i < kGlowFrames; ++i) names.push_back(numbered(t + "_" + c, i));
  return pf::Atlas::create(pf::Image::blank(4, 4), frameXml(names));
}

// A straight track of n points along +x at y 100, one unit apart.
inline TrackArrayPtr straightTrack(int n) {
  auto arr = std::make_shared<TrackArray>();
  arr->reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) arr->push_back({static_cast<double>(i), 100, 2 * std::numbers::pi});
  return arr;
}

// The play screen's side of the chain, recorded.
class FakeInGame : public InGameBase {
 public:
  FakeInGame() {
    gameIsOver = false;
    exCMC = std::make_shared<pf::SLGroup>();
  }
  struct Text {
    std::string str;
    double x, y;
  };
  std::vector<std::string> sounds;  // "hit", "-roll" for a stop, ...
  std::vector<Text> texts;
  std::vector<double> barPers;
  std::vector<double> warnings;
  std::vector<double> clearBombs;
  int gameOvers = 0;
  int dazzles = 0;
  int colourUpdates = 0;
  int readyUpdates = 0;

  void showGameOver() override { ++gameOvers; }
  void warning(double startPos) override { warnings.push_back(startPos); }
  void showClearBombs(double startPos) override { clearBombs.push_back(startPos); }
  void showScoreAniText(const std::string& str, double x, double y) override { texts.push_back({str, x, y}); }
  void setBarPer(double per) override { barPers.push_back(per); }
  void dazzling() override { ++dazzles; }
  void updateUseAbleColorArrByArray(const BallList&) override { ++colourUpdates; }
  void updateReadyball() override { ++readyUpdates; }
  void playChainSound(const std::string& id) override { sounds.push_back(id); }
  void stopChainSound(const std::string& id) override { sounds.push_back("-" + id); }

  int count(const std::string& id) const {
    int n = 0;
    for (const auto& s : sounds) n += s == id;
    return n;
  }
};

// One ball of the chain as a test lays it: colour and position.
struct Laid {
  int color;
  double pos;
};

// Sets up the track, atlases and groups; lays chains and keeps the manager.
class ChainWorld {
 public:
  explicit ChainWorld(int trackPoints = 3000) {
    pf::Tweens::clear();
    Orv::tilesheet_balls = makeBallAtlas();
    Orv::tilesheet_shine = makeShineAtlas();
    InGameBase::shadowGroup = std::make_shared<pf::SLGroup>();
    InGameBase::dazzlingGroup = std::make_shared<pf::SLGroup>();
    tileBalls = std::make_shared<pf::SLGroup>();
    Map::currentPosArr = straightTrack(trackPoints);
    Map::currentRollToPos = 900;
    Map::currentTotalBallNum = 130;
  }
  ~ChainWorld() {
    mgr.reset();
    pf::Tweens::clear();
    // Clips still playing (an explosion) must not point at dropped groups.
    ig.exCMC->removeChildren();
    tileBalls->removeChildren();
    InGameBase::shadowGroup->removeChildren();
    InGameBase::dazzlingGroup->removeChildren();
    InGameBase::shadowGroup.reset();
    InGameBase::dazzlingGroup.reset();
  }

  static BallPtr ball(int color, double pos, bool inChain = true) {
    BallPtr b = Pool::takeABall(color);
    b->addedtoParent = inChain;
    b->setPos(pos);
    return b;
  }

  // Lays the chain head first and makes the manager on it.
  Manager& lay(const std::vector<Laid>& chain) {
    balls->clear();
    for (const auto& l : chain) {
      auto b = ball(l.color, l.pos);
      tileBalls->addChild(b->view);
      balls->push_back(b);
    }
    mgr = std::make_unique<Manager>(balls);
    mgr->ig = &ig;
    return *mgr;
  }

  // A touching chain of colours from the head at headPos backwards.
  Manager& layTouching(const std::vector<int>& colors, double headPos) {
    std::vector<Laid> chain;
    for (size_t i = 0; i < colors.size(); ++i)
      chain.push_back({colors[i], headPos - 50.0 * static_cast<double>(i)});
    return lay(chain);
  }

  // Puts the chain in play: roll-in over, moving at the standard speed.
  void inPlay() {
    Map::currentRollToPos = 0;
    ig.rollingSoundStoped = true;
    mgr->currentSpeed = mgr->moveSpeed;
  }

  void glow(const BallPtr& b, const std::string& type, const pf::SLGroupPtr& layer = nullptr) {
    auto s = std::make_shared<Shine>();
    s->setColor(b->colorID, type);
    s->ball = b;
    b->shine = s;
    glows.push_back(s);  // the world owns its glows, as the play screen's list does
    if (layer) layer->addChild(s->view);
  }

  std::vector<std::shared_ptr<Shine>> glows;
  FakeInGame ig;
  std::shared_ptr<BallList> balls = std::make_shared<BallList>();
  std::unique_ptr<Manager> mgr;
  pf::SLGroupPtr tileBalls;
};

}  // namespace mv::test
