#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ScriptCursor.h"

namespace {

std::vector<pf::ScriptEvent> script(const std::string& text) {
  std::vector<pf::ScriptEvent> out;
  std::string error;
  EXPECT_TRUE(pf::parseScript(text, "test", &out, &error)) << error;
  return out;
}

std::vector<std::string> lines(pf::ScriptCursor& c, const std::vector<pf::ScriptEvent>& s,
                               std::uint64_t frame) {
  std::vector<std::string> out;
  for (const pf::ScriptEvent* e : c.at(s, frame)) out.push_back(pf::formatScriptEvent(*e));
  return out;
}

// What a pass over the whole script gave: each frame's events in file order,
// also when the file lists the frames out of order, and nothing between.
TEST(ScriptCursor, GivesEachFramesEventsInFileOrder) {
  const auto s = script("5 key Space\n2 press 1 1\n5 press 3 3\n2 release 1 1\n9 move 4 4\n5 key Return\n");
  pf::ScriptCursor c;
  EXPECT_EQ(lines(c, s, 1), std::vector<std::string>{});
  EXPECT_EQ(lines(c, s, 2), (std::vector<std::string>{"2 press 1 1", "2 release 1 1"}));
  EXPECT_EQ(lines(c, s, 3), std::vector<std::string>{});
  EXPECT_EQ(lines(c, s, 5), (std::vector<std::string>{"5 key Space", "5 press 3 3", "5 key Return"}));
  EXPECT_EQ(lines(c, s, 9), std::vector<std::string>{"9 move 4 4"});
  EXPECT_EQ(lines(c, s, 10), std::vector<std::string>{});
  // Asked again for an earlier frame (nothing runs backwards, but nothing breaks).
  EXPECT_EQ(lines(c, s, 2).size(), 2u);

  // Another script in its place is indexed afresh.
  const auto other = script("2 key P\n");
  EXPECT_EQ(lines(c, other, 2), std::vector<std::string>{"2 key P"});
  EXPECT_EQ(lines(c, std::vector<pf::ScriptEvent>{}, 2), std::vector<std::string>{});
}

}  // namespace
