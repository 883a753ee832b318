// The notice that saving failed: shown on the first failed flush only, above
// everything, out of the way of presses, and gone after a few seconds.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Store.h"
#include "tests/TestStore.h"
#include "ui/SaveNotice.h"

namespace mv::test {
namespace {

TEST(SaveNotice, AFailedFlushShowsItOnceThenItFades) {
  auto root = std::make_shared<pf::Node>();
  pf::stage().addChild(root);
  auto notice = std::make_shared<SaveNotice>();
  root->addChild(notice);
  root->addChild(std::make_shared<pf::Node>());  // a screen added later
  SaveNotice::listen(notice);
  EXPECT_FALSE(notice->visible);

  const std::string dir = freshDir("notice");
  auto store = pf::Store::openIn(dir, kStoreName);
  // The folder is gone (an unusable lock no longer fails a save), so the flush fails.
  std::filesystem::remove_all(dir);
  const int failedBefore = pf::Store::failedFlushes();
  EXPECT_FALSE(store->flush());
  EXPECT_EQ(pf::Store::failedFlushes(), failedBefore + 1);
  EXPECT_TRUE(notice->visible);
  EXPECT_FALSE(notice->mouseEnabled);
  EXPECT_EQ(root->children().back().get(), notice.get()) << "above every screen";

  for (int f = 0; f < SaveNotice::holdFrames; ++f) pf::stepFrame();
  EXPECT_TRUE(notice->visible);
  EXPECT_DOUBLE_EQ(notice->alpha, 1);
  for (int f = 0; f < SaveNotice::fadeFrames; ++f) pf::stepFrame();
  EXPECT_FALSE(notice->visible);

  // Once per run: a second failure says nothing more on screen.
  EXPECT_FALSE(store->flush());
  EXPECT_FALSE(notice->visible);
  pf::stage().removeChild(root.get());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mv::test
