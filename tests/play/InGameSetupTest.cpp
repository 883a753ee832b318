// Set-up, lifecycle, the frame loop and its timed effects.
#include <algorithm>
#include <set>

#include "PlayFixture.h"
#include "balls/Shine.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "play/PowBar.h"

namespace mv::test {
namespace {

using PlaySetUp = PlayFixture;

// The defaulted comparison covers all five counts, so one EXPECT_EQ notices a container that grew
// or shrank between two level starts.
struct TreeShape {
  size_t children, shooterLayer, starLayer, stars, warnings;
  bool operator==(const TreeShape&) const = default;
};

// The braces fill TreeShape in declaration order, so the values here must keep the order of its
// fields. Two of them count vectors of clips and three count display children, which lets a clip
// that is stored but never removed show up either way.
TreeShape shapeOf(const InGame& ig) {
  return {ig.numChildren(), ig.shooterLayer->numChildren(), ig.starLayer->numChildren(), ig.starClips.size(),
          ig.warningStars.size()};
}

TEST_F(PlaySetUp, FirstStartBuildsTheTreeAndTwentyRestartsAddNothing) {
  // The screen builds its tree on the first level start, not in its constructor.
  EXPECT_EQ(ig->numChildren(), 0u);
  start(1);
  // These are fatal checks because the lines below dereference the pointers and index the
  // children.
  ASSERT_TRUE(ig->layer && ig->shooter && ig->floatingTextLayer);
  // Bottom to top: background, shooter, ball layer, glow layer, overlays,
  // press area, swap spot, pause button, bar, score read-out and banner,
  // floating texts, window (the window's backdrop dims the texts too).
  ASSERT_EQ(ig->numChildren(), 12u);
  EXPECT_EQ(ig->childAt(0), ig->backgroundLayer.get());
  EXPECT_EQ(ig->childAt(1), ig->shooterLayer.get());
  EXPECT_EQ(ig->childAt(2), ig->layer->view().get());
  EXPECT_EQ(ig->childAt(3), ig->shineLayer->view().get());
  EXPECT_EQ(ig->childAt(4), ig->topImagesLayer.get());
  EXPECT_EQ(ig->childAt(5), ig->pressAreaMC.get());
  EXPECT_EQ(ig->childAt(6), ig->changeLayer.get());
  EXPECT_EQ(ig->childAt(7), ig->pauseButton.get());
  EXPECT_EQ(ig->childAt(8), ig->barClip.get());
  EXPECT_EQ(ig->childAt(9), ig->readOuts().layer().get());
  EXPECT_EQ(ig->childAt(10), ig->floatingTextLayer.get());
  EXPECT_EQ(ig->childAt(11), ig->popWin.get());
  // As child 0 of the ball tile the vortex lies beneath the balls, which are added after it.
  EXPECT_EQ(ig->tileBalls->childAt(0), ig->vortexClip.get());

  const TreeShape first = shapeOf(*ig);
  EXPECT_EQ(first.stars, 30u);
  EXPECT_EQ(first.warnings, 40u);
  // Plain addresses are enough here, since they are compared and never followed: the same address
  // after a restart means the object was reused.
  auto* shooter = ig->shooter.get();
  auto* layer = ig->layer.get();
  auto* bar = ig->barClip.get();
  auto* win = ig->popWin.get();
  for (int i = 0; i < 20; ++i) {
    pf::stepFrames(5);
    ig->showPause();
    // Odd rounds go to the next level and even rounds replay. Twenty rounds hold ten of each, so
    // the level number climbs from 1 to 11, which the last line of the test checks.
    clickToLevel(i % 2 ? ig->popWin->nextBtn : ig->popWin->replayBtn);
    EXPECT_EQ(shapeOf(*ig), first) << "start " << i;
    EXPECT_EQ(ig->shooter.get(), shooter);
    EXPECT_EQ(ig->layer.get(), layer);
    EXPECT_EQ(ig->barClip.get(), bar);
    EXPECT_EQ(ig->popWin.get(), win);
    // The vortex, the chain and the shooter's two balls: no ball of an older level.
    EXPECT_EQ(ig->tileBalls->numChildren(), 1 + ig->chainBalls->size() + 2) << "start " << i;
    // The window that was clicked must close and the pause it set must be lifted, otherwise the
    // new level would start frozen.
    EXPECT_FALSE(ig->popWin->visible);
    EXPECT_FALSE(ig->state.paused);
  }
  EXPECT_EQ(ig->state.number, 11);
}

TEST_F(PlaySetUp, BackgroundIsReusedForTheSameLevelAndReplacedForAnother) {
  start(1);
  // Kept so that the first picture can still be compared and inspected after the screen has moved
  // on to another.
  auto bg1 = ig->bg;
  ig->showPause();
  clickToLevel(ig->popWin->replayBtn);
  EXPECT_EQ(ig->bg, bg1);
  EXPECT_TRUE(ig->bg->visible);
  ig->showPause();
  clickToLevel(ig->popWin->nextBtn);
  EXPECT_NE(ig->bg, bg1);
  EXPECT_EQ(bg1->image, nullptr) << "the replaced picture is released";
  EXPECT_EQ(ig->childAt(0), ig->backgroundLayer.get());
  // Level 1 comes back after level 2, and its first picture has already been released. The screen
  // must therefore load a new one instead of returning to the old object, whose image is null.
  ig->removeGame();
  start(1);
  EXPECT_NE(ig->bg, bg1);
  EXPECT_NE(ig->bg->image, nullptr);
  EXPECT_EQ(ig->memoryLevel, 1);
  EXPECT_EQ(ig->childAt(0), ig->backgroundLayer.get());
  EXPECT_EQ(ig->numChildren(), 12u);
}

TEST_F(PlaySetUp, OverlaysOfThePreviousLevelAreGone) {
  // Zero means not found, which works because levels count from 1. The scan keeps the first level
  // of each kind, and the fatal check after it stops the test if the table has only one kind.
  int with = 0, without = 0;
  for (int l = 1; l <= 25; ++l) {
    const LevelRecord* r = Map::getLevelMap(l);
    ASSERT_NE(r, nullptr);
    if (!r->topImg.empty() && !with) with = l;
    if (r->topImg.empty() && !without) without = l;
  }
  ASSERT_TRUE(with && without) << "the level table needs levels with and without overlays";
  start(with);
  const size_t n = Map::getLevelMap(with)->topImg.size();
  EXPECT_EQ(ig->topImagesLayer->numChildren(), n);
  // A copy of the list, so the overlays can still be examined once the screen has emptied its own.
  // They must have lost both their parent and their image.
  auto old = ig->topImages;
  ig->removeGame();
  start(without);
  EXPECT_EQ(ig->topImagesLayer->numChildren(), 0u);
  EXPECT_TRUE(ig->topImages.empty());
  for (auto& bm : old) {
    EXPECT_EQ(bm->parent(), nullptr);
    EXPECT_EQ(bm->image, nullptr);
  }
  // Going back to a level with overlays must give exactly n again, neither none nor twice as many.
  ig->removeGame();
  start(with);
  EXPECT_EQ(ig->topImagesLayer->numChildren(), n);
  // The overlays lie above the balls, so the layer must not take presses meant for what is below
  // it.
  EXPECT_FALSE(ig->topImagesLayer->mouseEnabled);
}

TEST_F(PlaySetUp, EachLevelStartMakesItsTrackAndRollInCurrentForTheChain) {
  struct Case {
    int level;
    double rollTo;
  };
  // Level 1 appears again after level 2, so a roll-in distance of 700 left over from level 2 would
  // be caught where 900 is expected.
  const Case cases[] = {{1, 900}, {2, 700}, {1, 900}};
  for (const Case& c : cases) {
    // In the first round no level has been started yet, so removeGame() must also cope with an
    // empty screen.
    ig->removeGame();
    start(c.level);
    EXPECT_EQ(ig->current.number, c.level);
    EXPECT_DOUBLE_EQ(ig->current.rollToPos, c.rollTo);
    EXPECT_EQ(ig->current.track, Map::levelTrack(c.level));
    // The chain's balls and the shooter's stand on this screen's level.
    EXPECT_EQ(ig->chainBalls->front()->level, &ig->current);
    EXPECT_EQ(ig->readyForShootBall->level, &ig->current);
  }
}

TEST_F(PlaySetUp, ChainStartsHiddenOneBallLengthApartBehindTheStart) {
  start(1);
  const LevelRecord* rec = Map::getLevelMap(1);
  ASSERT_EQ(ig->chainBalls->size(), static_cast<size_t>(rec->totalNum));
  EXPECT_EQ(ig->current.totalBallNum, rec->totalNum);
  // A set for quick membership tests: a drawn colour must be one the level lists, but the level's
  // colours need not all turn up.
  std::set<int> levelColors(rec->colorIds.begin(), rec->colorIds.end());
  for (size_t i = 0; i < ig->chainBalls->size(); ++i) {
    const Ball& b = *(*ig->chainBalls)[i];
    // Ball 0 stands at 0, ball 1 at -50 and ball 2 at -100. Negative positions lie before the
    // first track point, so these balls have no place on the track yet and stay hidden until they
    // roll in.
    EXPECT_DOUBLE_EQ(b.getPos(), -50.0 * static_cast<double>(i));
    EXPECT_FALSE(b.view->visible) << i;
    EXPECT_TRUE(b.addedtoParent);
    EXPECT_TRUE(levelColors.count(b.colorID)) << i;
  }
  EXPECT_EQ(ig->mgr->chainBalls, ig->chainBalls) << "one list shared with the manager";
  EXPECT_EQ(ig->mgr->ig, ig.get());
  ASSERT_TRUE(ig->readyForShootBall && ig->readyWaitBall);
  // The ball shown on the shooter's tail is the waiting one, not the one about to be fired.
  EXPECT_EQ(ig->shooter->tailBall, ig->readyWaitBall);
  EXPECT_TRUE(levelColors.count(ig->readyForShootBall->colorID));
}

TEST_F(PlaySetUp, ColourRunsGetAFreshDrawAfterSixKeptBalls) {
  // With colorJL 1 a ball keeps its predecessor's colour whenever the budget
  // allows, so colours can change only at every seventh ball.
  start(1);
  // The balls are detached first, because emptying the list alone would leave their views in the
  // tile.
  for (auto& b : *ig->chainBalls) b->removeFromParent();
  ig->chainBalls->clear();
  ig->createBalls({1, 2, 3, 4, 5, 6}, 130, 1.0);
  const BallList& chain = *ig->chainBalls;
  int changes = 0;
  for (size_t i = 1; i < chain.size(); ++i) {
    if (chain[i]->colorID == chain[i - 1]->colorID) continue;
    // Index 6 is the seventh ball, followed by 13, 20 and so on up to 125, which makes eighteen
    // fresh draws among 130 balls. A fresh draw may repeat the old colour, so the test asks for at
    // least one change and not for a fixed number.
    EXPECT_EQ(i % 7, 6u) << "colour changed without a fresh draw at " << i;
    ++changes;
  }
  EXPECT_GT(changes, 0) << "the seventh ball must be drawn afresh";

  // One colour in the list: the whole chain has it.
  for (auto& b : chain) b->removeFromParent();
  ig->chainBalls->clear();
  ig->createBalls({3}, 40);
  ASSERT_EQ(ig->chainBalls->size(), 40u);
  for (auto& b : *ig->chainBalls) EXPECT_EQ(b->colorID, 3);
}

TEST_F(PlaySetUp, StarRollHoldsTheChainThenTheChainRollsIn) {
  start(1);
  pf::stepFrames(150);
  EXPECT_TRUE(ig->state.starsAreRolling);
  EXPECT_DOUBLE_EQ(ig->chainBalls->front()->getPos(), 0.0);
  // The expected index below is capped at the last track point, because the leading star may
  // already have reached the end while star 0 is still under way. The lead of 348 is 29 gaps of 12
  // points.
  const double last = static_cast<double>(ig->current.track->size() - 1);
  // Star 29 leads the train, 348 track points ahead of star 0.
  EXPECT_NEAR(ig->starClips[29]->x,
              (*ig->current.track)[std::min<size_t>(static_cast<size_t>(ig->starObj.pos) + 348,
                                                    static_cast<size_t>(last))]
                  .x,
              1e-9);
  ASSERT_TRUE(untilStarsRolled());
  EXPECT_LE(ig->state.frames, 200);
  for (auto& s : ig->starClips) EXPECT_FALSE(s->visible) << "every star ends in the vortex";
  pf::stepFrames(10);
  // The head stood at 0 while the stars rolled, so passing 100 this soon takes a speed of roughly
  // ten track points a frame.
  EXPECT_GT(ig->chainBalls->front()->getPos(), 100.0) << "the fast roll-in has begun";
}

TEST_F(PlaySetUp, PauseFreezesTheLevelAndBackResumesIt) {
  start(1);
  // The star roll ends within 200 frames, so by now the chain itself is moving and a freeze can be
  // seen in its head position.
  pf::stepFrames(300);
  const int t0 = ig->state.frames;
  const double rot = ig->vortexClip->rotation;
  const double head = ig->chainBalls->front()->getPos();
  ig->showPause();
  EXPECT_TRUE(ig->state.paused);
  EXPECT_TRUE(ig->popWin->visible);
  EXPECT_FALSE(ig->sTimer->running());
  pf::stepFrames(120);
  EXPECT_EQ(ig->state.frames, t0);
  EXPECT_DOUBLE_EQ(ig->vortexClip->rotation, rot);
  EXPECT_DOUBLE_EQ(ig->chainBalls->front()->getPos(), head);
  // A second request while the window is open changes nothing.
  ig->totalScore = 300;
  ig->showGameOver();
  EXPECT_EQ(ig->totalScore, 300);

  click(ig->popWin->backBtn);
  EXPECT_FALSE(ig->state.paused);
  EXPECT_FALSE(ig->popWin->visible);
  EXPECT_TRUE(ig->sTimer->running());
  pf::stepFrames(10);
  // The count goes on exactly where it stopped: the 120 frames spent paused are not added, and
  // none is lost on resuming.
  EXPECT_EQ(ig->state.frames, t0 + 10);
  EXPECT_NE(ig->chainBalls->front()->getPos(), head);
}

TEST_F(PlaySetUp, DeactivationFreezesUntilAPressAndThePressOnBackResumes) {
  start(1);
  pf::stepFrames(250);
  // Deactivation does two things that must both be undone: it clears appActive and it opens the
  // pause window.
  pf::stage().deactivate();
  EXPECT_FALSE(ig->appActive);
  EXPECT_TRUE(ig->state.paused);
  EXPECT_TRUE(ig->popWin->visible);
  const int t0 = ig->state.frames;
  pf::stepFrames(60);
  EXPECT_EQ(ig->state.frames, t0);
  // The press goes through the stage at the button's real position, not through click(), because
  // one and the same press has to wake the app and also reach the button.
  const pf::Point back = ig->popWin->backBtn->localToGlobal({0, 0});
  pf::stage().pointerPress(back.x, back.y);
  pf::stage().pointerRelease(back.x, back.y);
  EXPECT_TRUE(ig->appActive);
  EXPECT_FALSE(ig->state.paused);
  EXPECT_FALSE(ig->popWin->visible);
  pf::stepFrames(5);
  EXPECT_EQ(ig->state.frames, t0 + 5);
  // The stage is shared by all tests in the process, so its active state is restored for the next
  // one.
  pf::stage().activate();
}

TEST_F(PlaySetUp, DeactivationOnTheMenuIsClearedByTheNextLevelStart) {
  // No level has been started, yet deactivation still sets the pause and opens the window on the
  // hidden screen. Starting a level must clear both.
  pf::stage().deactivate();
  EXPECT_TRUE(ig->state.paused);
  EXPECT_TRUE(ig->popWin->visible);
  EXPECT_FALSE(ig->visible);
  start(1);
  EXPECT_FALSE(ig->state.paused);
  EXPECT_FALSE(ig->popWin->visible);
  // The press wakes the app. No frame has run since the start, so the three frames that follow
  // give a count of exactly 3.
  pf::stage().pointerPress(10, 600);
  pf::stage().pointerRelease(10, 600);
  pf::stepFrames(3);
  EXPECT_EQ(ig->state.frames, 3);
  pf::stage().activate();
}

TEST_F(PlaySetUp, ALevelWithoutTrackIsNotStarted) {
  // An empty track stands in for a level that has none. The map is static, so the entry is erased
  // right after the attempt and does not outlive this test.
  Map::mapPosObj["level7"] = std::make_shared<const TrackArray>();
  welcome->visible = false;
  // The fixture's start() calls show() straight after createGame(), so show() must leave a refused
  // level hidden too, and the menu has to come back in its place.
  start(7);
  Map::mapPosObj.erase("level7");
  EXPECT_FALSE(ig->visible);
  EXPECT_FALSE(ig->loopAttached());
  EXPECT_TRUE(welcome->visible);
  EXPECT_TRUE(welcome->ssClip->visible);
  EXPECT_TRUE(welcome->ssClip->isActive());
  EXPECT_NE(pf::logHistory().find("level 7"), std::string::npos);
  // The screen still starts a good level afterwards.
  start(1);
  EXPECT_TRUE(ig->visible);
  pf::stepFrames(2);
  EXPECT_EQ(ig->state.frames, 2);
}

TEST_F(PlaySetUp, SpecialBallEvery20SecondsAndAPauseRestartsThePeriod) {
  start(1);
  // Twenty seconds are 1200 frames at 60 a second. The checks stand on both sides of that, at 1195
  // and 1205.
  pf::stepFrames(1195);
  EXPECT_TRUE(ig->shines.empty());
  pf::stepFrames(10);
  ASSERT_EQ(ig->shines.size(), 1u);
  // Holding the glow keeps its object alive, so comparing pointers further down cannot mistake a
  // new glow for this one.
  auto s = ig->shines[0];
  ASSERT_TRUE(s->ball.lock());
  // Ball and glow point at each other through weak pointers, and both directions must agree.
  EXPECT_EQ(s->ball.lock()->shine.lock(), s);
  EXPECT_EQ(s->colorID, s->ball.lock()->colorID);
  EXPECT_TRUE(s->type == "back" || s->type == "bomb" || s->type == "hand");

  pf::stepFrames(100);
  ig->showPause();
  pf::stepFrames(100);
  click(ig->popWin->backBtn);
  // The first glow has faded by then; count only new ones.
  auto fresh = [&] {
    return std::count_if(ig->shines.begin(), ig->shines.end(), [&](auto& g) { return g != s; });
  };
  // The pause came at frame 1305. Had the old period run on, the second glow would be due at frame
  // 2400, only 1095 played frames after the resume, and this check would see it. With a new period
  // it comes 1200 frames after the resume, between the checks at 1190 and 1205.
  pf::stepFrames(1190);
  EXPECT_EQ(fresh(), 0) << "the period begins anew after a pause";
  pf::stepFrames(15);
  EXPECT_EQ(fresh(), 1);
}

TEST_F(PlaySetUp, GlowFadesAtTheEndOfItsLifeAndHoldsTheGlowsBehindIt) {
  start(1);
  ASSERT_TRUE(untilRolledIn());
  // With the frame loop detached the glows age only through the updateSB() calls below, so these
  // can be counted.
  ig->onDeactivate();
  ig->createSpecialBall();
  ig->createSpecialBall();
  ASSERT_EQ(ig->shines.size(), 2u);
  auto a = ig->shines[0], b = ig->shines[1];
  EXPECT_NE(a->ball.lock(), b->ball.lock());
  // One unit of life left, so the fade begins almost at once and the count below measures the fade
  // itself, about twenty calls.
  a->lifeNum = 1;
  const int bLife = b->lifeNum;
  int calls = 0;
  // The limit of 40 calls ends the loop even if the glow never leaves the list.
  while (!ig->shines.empty() && ig->shines[0] == a && calls < 40) {
    ig->updateSB();
    ++calls;
  }
  EXPECT_GE(calls, 18);
  EXPECT_LE(calls, 21);
  EXPECT_EQ(b->lifeNum, bLife) << "b does not age while a fades";
  // A glow that has ended lets go of its ball, and no ball in the chain still refers to it, so the
  // ball is free for another glow.
  EXPECT_EQ(a->ball.lock(), nullptr);
  ASSERT_EQ(ig->shines.size(), 1u);
  for (auto& ball : *ig->chainBalls) EXPECT_NE(ball->shine.lock(), a);
}

TEST_F(PlaySetUp, WarningWaveRunsItsFortyStarsAndStacksThemAtTheVortex) {
  start(1);
  ig->onDeactivate();
  const long last = static_cast<long>(ig->current.track->size()) - 1;
  // Danger level 1 must leave canDoWarning set. That flag is the gate for a new wave: it is
  // cleared while one runs and set again when it ends.
  ig->mgr->crisis = 1;
  ig->warning(100);
  EXPECT_TRUE(ig->state.canDoWarning) << "no wave below danger level 2";
  ig->mgr->crisis = 2;
  // The stars stand 16 points apart from here. Star 12 falls at last - 8, while star 13 would be
  // at last + 8 and is held at the last point, so stars 13 to 39 share one spot.
  const long start = last - 200;
  ig->warning(static_cast<double>(start));
  EXPECT_FALSE(ig->state.canDoWarning);
  const auto& track = *ig->current.track;
  for (long k = 0; k < 40; ++k) {
    const long p = std::min(start + 16 * k, last);
    EXPECT_DOUBLE_EQ(ig->warningStars[static_cast<size_t>(k)]->x, track[static_cast<size_t>(p)].x) << k;
  }
  const double x0 = ig->warningStars[0]->x;
  ig->warning(10);  // a wave that runs is not restarted
  EXPECT_DOUBLE_EQ(ig->warningStars[0]->x, x0);
  // 72 frames are 1200 ms, exactly the 40 ticks, and the wave still counts as running. Four frames
  // more bring about 1267 ms, past the next tick, and the gate is open again.
  pf::stepFrames(72);  // 40 ticks of 30 ms
  EXPECT_FALSE(ig->state.canDoWarning);
  pf::stepFrames(4);
  EXPECT_TRUE(ig->state.canDoWarning);
  for (auto& s : ig->warningStars) EXPECT_TRUE(s->visible);
}

TEST_F(PlaySetUp, PauseDuringTheClearBombsHoldsTheSequenceAndTheLevelStillCompletes) {
  start(1);
  // An empty chain on the level's own track. The frame loop is detached as well, so the bombs have
  // to advance without it.
  layChain({}, ig->current.track);
  const long last = static_cast<long>(ig->current.track->size()) - 1;
  ig->showClearBombs(static_cast<double>(last - 200));
  ASSERT_EQ(ig->clearBombClips.size(), 3u);
  EXPECT_DOUBLE_EQ(ig->clearBombClips.back()->x, ig->current.track->back().x);
  pf::stepFrames(4);
  // Four frames in, the sequence has begun but is not finished. While the pause holds, neither the
  // bomb index nor the stored progress may change.
  ig->showPause();
  const int held = ig->state.currentBombID;
  pf::stepFrames(120);
  EXPECT_EQ(ig->state.currentBombID, held);
  EXPECT_EQ(Progress::store->getInt("levelClearedNum").value_or(0), 0);
  click(ig->popWin->backBtn);
  ASSERT_TRUE(stepUntil([&] { return ig->popWin->visible; }, 120));
  EXPECT_TRUE(ig->state.paused);
  EXPECT_TRUE(ig->clearBombClips.empty());
  // Progress is written when the sequence completes, so the pause has delayed the saving but not
  // lost it.
  EXPECT_EQ(Progress::store->getInt("levelClearedNum").value_or(0), 1);
}

TEST_F(PlaySetUp, LastRunNearTheVortexLaysOneBomb) {
  start(1);
  layChain({}, ig->current.track);
  const long last = static_cast<long>(ig->current.track->size()) - 1;
  ig->showClearBombs(static_cast<double>(last - 30));
  ASSERT_EQ(ig->clearBombClips.size(), 1u);
  // A start 200 points before the end lays three bombs, so a second call from 300 points away
  // would clearly change the count if it were obeyed.
  ig->showClearBombs(static_cast<double>(last - 300));  // laid once per level
  EXPECT_EQ(ig->clearBombClips.size(), 1u);
  // One bomb, then ten ticks: the window opens at the eleventh tick.
  EXPECT_TRUE(stepUntil([&] { return ig->popWin->visible; }, 30));
}

TEST_F(PlaySetUp, DazzleActsOncePerLevel) {
  start(1);
  ASSERT_TRUE(untilRolledIn());
  ig->onDeactivate();
  ig->dazzling();
  EXPECT_TRUE(ig->state.dazzled);
  EXPECT_FALSE(ig->dazzledBalls.empty());
  EXPECT_DOUBLE_EQ(ig->mgr->backTime, 12 * 42);
  // Cleared by hand so that a second call that acted would show up as 504 again.
  ig->mgr->backTime = 0;
  ig->dazzling();
  EXPECT_DOUBLE_EQ(ig->mgr->backTime, 0) << "only the first call acts";
  pf::stepFrames(42);  // 0.7 s: the sprites at their brightest
  for (auto& d : ig->dazzledBalls) EXPECT_NEAR(d->alpha, 0.56, 0.02);
  // 102 frames after the call, 1.7 s in all, the sprites have faded to nothing.
  pf::stepFrames(60);
  for (auto& d : ig->dazzledBalls) EXPECT_NEAR(d->alpha, 0.0, 1e-9);
}

// Balls, glows and shots link to each other without owning: a level that is
// left frees everything it made, with no unlinking step.
TEST_F(PlaySetUp, ALevelLeftFreesItsBallsGlowsAndShots) {
  start(1);
  // The first glow is due at about 1200 frames, and the limit leaves some room beyond that.
  ASSERT_TRUE(stepUntil([&] { return !ig->shines.empty(); }, 1400));
  ig->onShoot();  // a shot in flight as the level is left
  pf::stepFrames(3);
  // Weak pointers, so that the test itself keeps nothing alive.
  std::vector<std::weak_ptr<Ball>> balls(ig->chainBalls->begin(), ig->chainBalls->end());
  balls.insert(balls.end(), ig->flyingBalls.begin(), ig->flyingBalls.end());
  std::vector<std::weak_ptr<Shine>> glows(ig->shines.begin(), ig->shines.end());
  // Without this check the test would also pass if nothing had been collected.
  ASSERT_GT(balls.size(), 10u);

  // There is no removeGame() beforehand: starting the next level must itself drop what the old one
  // held.
  start(2);
  pf::stepFrames(1);
  size_t alive = 0;
  for (auto& b : balls) alive += !b.expired();
  for (auto& g : glows) alive += !g.expired();
  EXPECT_EQ(alive, 0u);
}

}  // namespace
}  // namespace mv::test
