#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Display.h"

namespace {

using pf::Button;
using pf::Shape;

// A 100x50 button at (100, 100) whose hit picture reaches 20 units further right.
struct ButtonScene {
  pf::Stage stage;
  std::shared_ptr<Shape> below = Shape::rect(0, 0, 400, 400, 0, 1);
  std::shared_ptr<Button> button = std::make_shared<Button>(
      Shape::rect(0, 0, 100, 50, 0x0000ff, 1), Shape::rect(0, 0, 100, 50, 0x00ff00, 1),
      Shape::rect(0, 0, 100, 50, 0xff0000, 1), Shape::rect(0, 0, 120, 50, 0, 0));
  int clicks = 0;
  int belowDowns = 0;
  ButtonScene() {
    stage.addChild(below);
    button->x = 100;
    button->y = 100;
    stage.addChild(button);
    button->on(pf::ev::Click, [this](pf::Event&) { ++clicks; });
    below->on(pf::ev::MouseDown, [this](pf::Event&) { ++belowDowns; });
  }
  // Runs steps like "p 150 120" (press), "m x y" (move), "r x y" (release).
  void run(const std::vector<std::string>& steps) {
    for (const std::string& s : steps) {
      char kind;
      double x, y;
      ASSERT_EQ(std::sscanf(s.c_str(), "%c %lf %lf", &kind, &x, &y), 3) << s;
      if (kind == 'p') stage.pointerPress(x, y);
      if (kind == 'm') stage.pointerMove(x, y);
      if (kind == 'r') stage.pointerRelease(x, y);
    }
  }
};

TEST(Button, ClickIsAPressAndAReleaseBothOverTheHitArea) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
    int clicks;
  };
  const Case cases[] = {
      {"press and release over it", {"p 150 120", "r 160 125"}, 1},
      {"press without a release", {"p 150 120"}, 0},
      {"press over, release outside", {"p 150 120", "m 300 300", "r 300 300"}, 0},
      {"press over, out and back, release over", {"p 150 120", "m 300 300", "m 150 120", "r 150 120"}, 1},
      {"press outside, release over", {"p 300 300", "m 150 120", "r 150 120"}, 0},
      {"hit picture wider than the up picture", {"p 210 120", "r 215 120"}, 1},
      {"two full clicks", {"p 150 120", "r 150 120", "p 150 120", "r 150 120"}, 2},
  };
  for (const Case& c : cases) {
    ButtonScene s;
    s.run(c.steps);
    EXPECT_EQ(s.clicks, c.clicks) << c.what;
  }
}

TEST(Button, StatesFollowThePointer) {
  ButtonScene s;
  EXPECT_EQ(s.button->state(), Button::State::Up);
  s.run({"m 150 120"});
  EXPECT_EQ(s.button->state(), Button::State::Over);
  s.run({"p 150 120"});
  EXPECT_EQ(s.button->state(), Button::State::Down);
  s.run({"m 300 300"});
  EXPECT_EQ(s.button->state(), Button::State::Up);
  s.run({"m 150 120"});
  EXPECT_EQ(s.button->state(), Button::State::Down);  // still held
  s.run({"r 150 120"});
  EXPECT_EQ(s.button->state(), Button::State::Over);
  // Bounds follow the picture shown, not the hit picture.
  EXPECT_NEAR(s.button->width(), 100, 1e-9);
}

TEST(Button, DisabledButtonStaysUpSendsNoClickAndStillCoversWhatIsBelow) {
  ButtonScene s;
  s.button->enabled = false;
  s.run({"m 150 120", "p 150 120", "r 150 120"});
  EXPECT_EQ(s.clicks, 0);
  EXPECT_EQ(s.button->state(), Button::State::Up);
  EXPECT_EQ(s.belowDowns, 0);
  s.button->enabled = true;
  s.run({"p 150 120", "r 150 120"});
  EXPECT_EQ(s.clicks, 1);
}

TEST(Button, ClickBubblesAndRespectsTheParentsTransform) {
  ButtonScene s;
  auto panel = std::make_shared<pf::Node>();
  panel->x = 50;
  panel->setScale(2);
  panel->addChild(s.button);  // the button now spans x 250-450, y 200-300
  s.stage.addChild(panel);
  int panelClicks = 0;
  panel->on(pf::ev::Click, [&](pf::Event& e) {
    ++panelClicks;
    EXPECT_EQ(e.target, s.button.get());
  });
  s.run({"p 150 120", "r 150 120"});
  EXPECT_EQ(s.clicks, 0);
  s.run({"p 260 210", "r 440 290"});
  EXPECT_EQ(s.clicks, 1);
  EXPECT_EQ(panelClicks, 1);
  // An invisible button takes nothing.
  s.button->visible = false;
  s.run({"p 260 210", "r 260 210"});
  EXPECT_EQ(s.clicks, 1);
}

}  // namespace
