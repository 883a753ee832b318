// Test main: everything runs headless on the virtual clock with a fixed seed.
#include <gtest/gtest.h>

#include "core/Assets.h"
#include "platform/App.h"
#include "platform/Options.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  pf::options().headless = true;
  pf::options().fast = true;
  pf::options().seed = 1;
  pf::initHeadlessServices();
  mv::Assets::setRoot(pf::dataPath());
  return RUN_ALL_TESTS();
}
