// Test main: everything runs headless on the virtual clock with a fixed seed.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestStore.h"
#include "core/Assets.h"
#include "platform/App.h"
#include "platform/Options.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  pf::options().headless = true;
  pf::options().fast = true;
  pf::options().seed = 1;
  // A data folder of this process's own: the tests run side by side, and
  // the settings, store and replays they write must never meet another
  // test's, nor the player's own folder.
  const std::string dataDir = mv::test::freshDir("data");
  pf::options().storeDir = dataDir;
  pf::initHeadlessServices();
  mv::Assets::setRoot(pf::dataPath());
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  if (!dataDir.empty()) std::filesystem::remove_all(dataDir, ec);
  return result;
}
