// Shared set-up for the shooter, bar and window tests: a 1136x640 device
// profile, a fresh store, a clean stage and no tweens left from a test before.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "app/Orv.h"
#include "balls/InGameBase.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Store.h"
#include "platform/Tween.h"

namespace mvtest {

class PartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mv::Orv::device = "iPhone5";
    mv::Orv::gameWidth = 1136;
    mv::Orv::gameHeight = 640;
    pf::Tweens::clear();
    pf::stage().removeChildren();
    const std::string dir = ::testing::TempDir();
    storeName_ = "parts-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mv::InGameBase::so = pf::Store::openIn(dir, storeName_);
    for (const auto& key : {"bgmIsOn", "sfxIsOn"}) mv::InGameBase::so->remove(key);
  }
  void TearDown() override {
    pf::stage().removeChildren();
    pf::Tweens::clear();
    mv::InGameBase::so.reset();
  }
  // Seconds of game time, in whole frames.
  static void runSeconds(double s) { pf::stepFrames(static_cast<int>(s * 60 + 0.5)); }

 private:
  std::string storeName_;
};

}  // namespace mvtest
