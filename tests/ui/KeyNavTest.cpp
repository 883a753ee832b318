#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace {

std::shared_ptr<pf::Button> button(double x, double y) {
  auto face = [] { return pf::Shape::rect(-10, -10, 20, 20, 0xffffff, 1); };
  auto b = std::make_shared<pf::Button>(face(), face(), face(), face());
  b->x = x;
  b->y = y;
  return b;
}

// Two rows of three, as the pause window: back levels replay / music sound home.
class KeyNavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::make_shared<pf::Node>();
    for (int k = 0; k < 6; ++k) {
      auto b = button(100 + (k % 3) * 140, 200 + (k / 3) * 125);
      b->on(pf::ev::Click, [this, k](pf::Event&) { clicked.push_back(k); });
      root->addChild(b);
      owned.push_back(b);
      buttons.push_back(b.get());
    }
    pf::stage().addChild(root);
  }
  void TearDown() override { root->removeFromParent(); }
  int highlighted() const {
    for (size_t k = 0; k < buttons.size(); ++k)
      if (buttons[k]->highlighted) return static_cast<int>(k);
    return -1;
  }

  std::shared_ptr<pf::Node> root;
  std::vector<std::shared_ptr<pf::Button>> owned;
  std::vector<pf::Button*> buttons;
  std::vector<int> clicked;
  mv::KeyNav nav;
};

TEST_F(KeyNavTest, ArrowsWalkTheGridAndStopAtItsEdges) {
  nav.move(buttons, 1, 0);  // the first press only shows the highlight
  EXPECT_EQ(highlighted(), 0);
  nav.move(buttons, 1, 0);
  nav.move(buttons, 1, 0);
  EXPECT_EQ(highlighted(), 2);
  nav.move(buttons, 1, 0);  // nothing further right
  EXPECT_EQ(highlighted(), 2);
  nav.move(buttons, 0, 1);  // straight down, not the nearer diagonal
  EXPECT_EQ(highlighted(), 5);
  nav.move(buttons, -1, 0);
  EXPECT_EQ(highlighted(), 4);
  EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](auto* b) { return b->highlighted; }), 1);
}

TEST_F(KeyNavTest, HiddenOrDisabledButtonsAreSkippedAndPressClicksTheHighlight) {
  buttons[1]->visible = false;
  buttons[2]->enabled = false;
  nav.move(buttons, 1, 0);
  nav.move(buttons, 1, 0);
  // 1 hidden, 2 disabled: the nearest to the right is in the other row.
  EXPECT_EQ(highlighted(), 4);
  EXPECT_TRUE(nav.press(buttons, nullptr));
  EXPECT_EQ(clicked, std::vector<int>{4});
  // Nothing highlighted: the fallback is pressed; a disabled one never.
  nav.clear();
  EXPECT_EQ(highlighted(), -1);
  EXPECT_TRUE(nav.press(buttons, buttons[0]));
  EXPECT_FALSE(nav.press(buttons, buttons[2]));
  EXPECT_EQ(clicked, (std::vector<int>{4, 0}));
}

TEST_F(KeyNavTest, ASwitchThatSwapsForItsPartnerKeepsTheHighlightOnTheSpot) {
  // Button 3 and a hidden partner in its place, as music on and off.
  auto partner = button(buttons[3]->x, buttons[3]->y);
  partner->visible = false;
  root->addChild(partner);
  buttons.push_back(partner.get());
  buttons[3]->on(pf::ev::Click, [&](pf::Event&) {
    buttons[3]->visible = false;
    partner->visible = true;
  });
  nav.move(buttons, 0, 1);
  nav.move(buttons, 0, 1);
  ASSERT_EQ(highlighted(), 3);
  nav.press(buttons, nullptr);
  EXPECT_EQ(nav.current(), partner.get());
  EXPECT_TRUE(partner->highlighted);
  EXPECT_FALSE(buttons[3]->highlighted);
}

}  // namespace
