// The aim from held keys and the stick, one frame at a time.
#include <gtest/gtest.h>

#include <optional>

#include "play/Aim.h"

namespace mv::test {
namespace {

// The aim is in degrees, and turnBits is a bit set, so combined keys are written as 1 | 2 or 2 |
// 4.
TEST(Aim, HeldKeysTurnAndAStickOutOfItsDeadZonePoints) {
  struct Case {
    const char* what;
    int turn;  // 1 left, 2 right, 4 slow
    double stickX, stickY;
    double rotation;
    std::optional<double> next;
  };
  // A held key turns 3 degrees a frame, and bit 4 cuts that to 0.3. Results wrap at the back: 179
  // + 3 = 182 comes out as -178. No value means that the aim does not move in this frame.
  const Case cases[] = {
      {"nothing held", 0, 0, 0, 10, std::nullopt},
      {"right", 2, 0, 0, 10, 13},
      {"left", 1, 0, 0, 10, 7},
      {"slow right", 2 | 4, 0, 0, 10, 10.3},
      {"both cancel", 1 | 2, 0, 0, 10, std::nullopt},
      {"shift alone", 4, 0, 0, 10, std::nullopt},
      {"right past the back wraps", 2, 0, 0, 179, -178},
      {"left past the back wraps", 1, 0, 0, -179, 178},
      {"the stick inside its dead zone leaves the keys", 2, 0.2, 0.2, 10, 13},
      {"the stick points down", 0, 0, 1, 10, 90},
      {"the stick wins over the keys", 1, -1, 0, 10, 180},
      {"the stick where the shooter points already", 0, 1, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    Aim aim;
    aim.setTurnBits(c.turn);
    aim.stickX = c.stickX;
    aim.stickY = c.stickY;
    EXPECT_EQ(aim.turnBits(), c.turn) << c.what;
    const std::optional<double> got = aim.next(c.rotation);
    // This has to stop the test on a mismatch, since c.next is dereferenced below whenever got
    // holds a value.
    ASSERT_EQ(got.has_value(), c.next.has_value()) << c.what;
    if (got) {
      EXPECT_NEAR(*got, *c.next, 1e-9) << c.what;
    }
  }
}

TEST(Aim, LosingTheFocusReleasesTheKeysButNotTheStick) {
  Aim aim;
  aim.setTurnBits(1 | 2 | 4);
  aim.stickX = 0.9;
  // This clears all three key bits at once, the slow one included.
  aim.releaseKeys();
  EXPECT_EQ(aim.turnBits(), 0);
  EXPECT_EQ(aim.stickX, 0.9);
}

}  // namespace
}  // namespace mv::test
