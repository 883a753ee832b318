// What the play screen tells the player beside the chain: the running score
// and the level on a plate in a corner clear of the track, the level banner
// of the star roll, and the callouts of combos and of chains of scoring shots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "level/TrackPoint.h"
#include "platform/Display.h"

namespace mv {

class ReadOuts {
 public:
  // A place for the plate in game-area units; oneLine: level and score side
  // by side on a short plate.
  struct Spot {
    pf::Rect box;
    bool oneLine = false;
  };
  // What the plate must keep clear of: the track, the shooter (ball-layer
  // units, with the reach of its waiting ball) and the top-corner controls.
  struct Clearance {
    const TrackArray* track = nullptr;
    double layerScale = 1;
    bool hasShooter = false;
    double shooterX = 0, shooterY = 0, shooterReach = 0;
    pf::Rect bar{0, 0, 0, 0};    // the power bar, top left
    pf::Rect pause{0, 0, 0, 0};  // the pause button, top right
  };

  // Builds the plate and the banner on their layer.
  ReadOuts();
  ReadOuts(const ReadOuts&) = delete;
  ReadOuts& operator=(const ReadOuts&) = delete;

  // The layer of the plate and the banner (under the window).
  const pf::NodePtr& layer() const { return layer_; }

  // A level's start: the plate placed and filled, the banner ready, the
  // streak of scoring shots reset.
  void startLevel(const Clearance& c, int level, int score);
  // Puts the plate into the first place that no track point and not the
  // shooter lies under (the least covered one if none is free).
  void place(const Clearance& c);
  void update(int level, int score);
  // A word after the level number (the difficulty off normal; empty: none).
  void setDifficultyTag(const std::string& tag) { difficultyTag_ = tag; }
  // The banner's look at a point of the star roll (0 to 1).
  void updateBanner(int level, double progress);
  // After every match test: a combo's callout (combo: the closing gaps' runs
  // so far), or a chain's once three shots in a row have scored, on textLayer.
  // keepClear: boxes the callout must not cover (the aim line and its target).
  void runResult(int size, bool isAuto, int combo, double x, double y, pf::Node* textLayer,
                 const std::vector<pf::Rect>& keepClear = {});
  void showCallout(const std::string& str, int n, double x, double y, unsigned rgb, pf::Node* textLayer,
                   const std::vector<pf::Rect>& keepClear);

  // The plate's candidate places, in order of preference.
  static std::vector<Spot> corners(const pf::Rect& bar, const pf::Rect& pause);
  // Track points whose ball would overlap box (game-area units).
  static int trackPointsUnder(const pf::Rect& box, const TrackArray& track, double layerScale);
  // A top-left corner in ball-layer units moved so that a w x h text, and
  // the rise above it, stays inside the screen.
  static pf::Point clampToScreen(double x, double y, double w, double h, double rise);

  // What shows, for tests.
  int corner() const { return corner_; }    // index into corners()
  int covered() const { return covered_; }  // track points (or the shooter) under the plate: 0 when clear
  const pf::Node& plate() const { return *plateLayer_; }
  const pf::TextField& levelText() const { return *levelText_; }
  const pf::TextField& scoreText() const { return *scoreText_; }
  const pf::Node& banner() const { return *banner_; }
  const pf::TextField& bannerText() const { return *bannerText_; }

 private:
  pf::NodePtr layer_;
  pf::NodePtr plateLayer_;
  std::shared_ptr<pf::Shape> plateShape_;
  std::shared_ptr<pf::TextField> levelText_, scoreText_;
  int corner_ = -1;
  int covered_ = -1;
  pf::NodePtr banner_;  // "LEVEL N" during the star roll
  std::shared_ptr<pf::TextField> bannerText_;
  int shotStreak_ = 0;                                 // shots in a row that each removed a run
  std::vector<std::weak_ptr<pf::Node>> liveCallouts_;  // callouts still on the screen
  std::string difficultyTag_;
  bool oneLine_ = false;  // placed on one short line along an edge
};

}  // namespace mv
