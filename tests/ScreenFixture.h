// Shared set-up for the shooter, bar and window tests: a 1136x640 device
// profile, a fresh store, a clean stage and no tweens left from a test before.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "balls/InGameBase.h"
#include "core/DeviceProfile.h"
#include "core/Progress.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Store.h"
#include "platform/Tween.h"
#include "tests/TestStore.h"

namespace mv::test {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mv::DeviceProfile::device = "iPhone5";
    mv::DeviceProfile::gameWidth = 1136;
    mv::DeviceProfile::gameHeight = 640;
    pf::Tweens::clear();
    pf::stage().removeChildren();
    dir_ = installFreshStore("screen");
  }
  void TearDown() override {
    pf::stage().removeChildren();
    pf::Tweens::clear();
    mv::Progress::store.reset();
    std::filesystem::remove_all(dir_);
  }
  // Seconds of game time, in whole frames.
  static void runSeconds(double s) { pf::stepFrames(static_cast<int>(s * 60 + 0.5)); }

 private:
  std::string dir_;
};

}  // namespace mv::test
