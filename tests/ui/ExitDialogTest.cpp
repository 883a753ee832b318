// The exit dialog at every frame size: its question and buttons inside the
// picture, apart, and finger-sized on the small screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/Alert.h"
#include "platform/Display.h"

namespace {

// A picture size to lay the dialog out in, in the stage's own units.
struct Frame {
  double w, h;
};
constexpr Frame kFrames[] = {{480, 320}, {960, 640}, {1136, 640}, {1024, 768}, {2048, 1536}};

// The node's box in stage coordinates, so that nodes with different parents and scales can be
// compared.
pf::Rect screenBox(const pf::Node& n) { return n.boundsThrough(n.globalTransform()); }

TEST(ExitDialog, TheQuestionAndButtonsFitApartAtEveryFrameSize) {
  for (const Frame f : kFrames) {
    auto& st = pf::stage();
    // The stage is shared by the whole test program, so its size is put back at the end of each
    // round.
    const double oldW = st.frameWidth, oldH = st.frameHeight;
    st.frameWidth = f.w;
    st.frameHeight = f.h;
    // Starts as a value that is no button's index, so a callback that never came would show.
    int answer = -2;
    pf::openAlert("Exit Alert", "Leave the game?\nYour progress is saved.", {"YES", "NO"},
                  [&answer](int a) { answer = a; });
    ASSERT_TRUE(pf::alertShowing());
    pf::Node* root = nullptr;
    for (const auto& c : st.children())
      if (c->name == "alert") root = c.get();
    ASSERT_NE(root, nullptr);
    std::vector<std::pair<std::string, pf::Rect>> boxes;
    for (const auto& c : root->children()) {
      if (auto* t = dynamic_cast<pf::TextField*>(c.get())) {
        const pf::Rect r = screenBox(*t);
        const double w = t->textWidth();
        // The field may be wider than its words, so the box is narrowed to the text, taken as
        // centred: a field at 40, 400 wide, with 200 of text gives 140 to 340.
        boxes.push_back({"\"" + t->text() + "\"", {r.x + (r.w - w) / 2, r.y, w, r.h}});
      } else if (auto* b = dynamic_cast<pf::Button*>(c.get())) {
        boxes.push_back({"button " + std::to_string(boxes.size()), screenBox(*b)});
        if (f.w == 480) {
          EXPECT_GE(screenBox(*b).h, 40) << "at 480x320";
        }
      }
    }
    ASSERT_EQ(boxes.size(), 3u);  // the question and two buttons
    std::ostringstream faults;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const pf::Rect& a = boxes[i].second;
      if (a.x < 0 || a.y < 0 || a.x + a.w > f.w || a.y + a.h > f.h)
        faults << " [" << boxes[i].first << " out]";
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const pf::Rect& b = boxes[j].second;
        // The comparisons are strict, so boxes that merely touch do not count as overlapping.
        if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
          faults << " [" << boxes[i].first << " / " << boxes[j].first << "]";
      }
    }
    EXPECT_EQ(faults.str(), "") << f.w << "x" << f.h;
    pf::alertKey(SDLK_ESCAPE);  // NO
    // Escape must choose NO, the second label, hence index 1.
    EXPECT_EQ(answer, 1);
    st.frameWidth = oldW;
    st.frameHeight = oldH;
  }
}

}  // namespace
