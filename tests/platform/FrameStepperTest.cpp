/*
 * Feeds refresh intervals and odd elapsed times to a stepper and checks the logic steps returned,
 * along with the time left pending towards the next one.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/FrameStepper.h"

namespace {

using pf::FrameStepper;

// Steps a stepper through a fake clock: the display refreshes every `interval`
// seconds for `seconds`; returns the logic steps run in total.
int stepsOver(double interval, double seconds, std::vector<int>* perPass = nullptr) {
  FrameStepper s;
  int total = 0;
  // The small slack absorbs rounding in the summed t: without it, a sum landing just under
  // `seconds` would run one pass too many.
  for (double t = 0; t < seconds - 1e-9; t += interval) {
    int n = s.advance(interval);
    total += n;
    if (perPass) perPass->push_back(n);
  }
  return total;
}

TEST(FrameStepperTest, SixtyStepsASecondWhateverTheRefreshRate) {
  struct Case {
    double hz;
    // Ten seconds at 60 steps a second make 600; 599 allows for rounding that leaves the last step
    // a hair short.
    int minSteps, maxSteps;
  } cases[] = {{60, 599, 600}, {120, 599, 600}, {144, 599, 600},
               {50, 599, 600}, {30, 599, 600},  {1000, 599, 600}};
  for (const Case& c : cases) {
    std::vector<int> passes;
    int total = stepsOver(1.0 / c.hz, 10.0, &passes);
    EXPECT_GE(total, c.minSteps) << c.hz << " Hz";
    EXPECT_LE(total, c.maxSteps) << c.hz << " Hz";
    // At 50 Hz a pass carries 1.2 steps' worth of time, so now and then one runs two.
    for (int n : passes) EXPECT_LE(n, c.hz >= 60 ? 1 : 2) << c.hz << " Hz never bunches steps";
  }
}

TEST(FrameStepperTest, AStallIsClampedAndTheBacklogDropped) {
  FrameStepper s;
  EXPECT_EQ(s.advance(2.0), FrameStepper::MaxSteps);
  EXPECT_LE(s.pending(), FrameStepper::StepSeconds);
  // Right after the stall the loop is back to one step a refresh.
  EXPECT_LE(s.advance(1.0 / 60.0), 2);
  EXPECT_LE(s.advance(1.0 / 60.0), 1);
}

TEST(FrameStepperTest, BadElapsedTimesAddNothing) {
  FrameStepper s;
  // NaN fails every ordered comparison, so a check such as `elapsed <= 0` alone would let it
  // through.
  for (double bad : {-1.0, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) EXPECT_EQ(s.advance(bad), 0);
  EXPECT_EQ(s.pending(), 0);
  EXPECT_DOUBLE_EQ(s.untilNextStep(), FrameStepper::StepSeconds);
}

TEST(FrameStepperTest, UntilNextStepCountsDownToTheStep) {
  FrameStepper s;
  EXPECT_EQ(s.advance(0.010), 0);
  EXPECT_NEAR(s.untilNextStep(), FrameStepper::StepSeconds - 0.010, 1e-12);
  EXPECT_EQ(s.advance(s.untilNextStep()), 1);
  s.reset();
  EXPECT_EQ(s.pending(), 0);
}

}  // namespace
