// Where one level stands and what it has counted: one value, made afresh at
// every level start, so that nothing of the level before carries over.
#pragma once

#include "balls/Scoring.h"

namespace mv {

struct LevelState {
  int number = 1;                    // the level played (1..25)
  bool gameIsOver = true;            // lost, won or not begun: the chain stands still
  bool rollingSoundStopped = false;  // the roll-in is over
  bool lostControl = false;          // the head reached the vortex: the chain runs out
  bool paused = false;
  bool starsAreRolling = true;  // the opening star train still rolls
  bool dazzled = false;         // the full bar's dazzle has been given
  bool rollInTraced = false;
  int ballMatchedNum = 0;  // balls removed in runs
  int scoreThisLevel = 0;  // the level's points so far
  scoring::Streaks streaks;
  int frames = 0;   // frames of play
  int seconds = 0;  // whole seconds of play, for the result window
  int coins = 0;
  // The danger warning and the end-of-level clear-bombs.
  bool canDoWarning = true;       // no wave is playing
  int currentWarningID = 0;       // the wave's tick
  int currentBombID = 0;          // the clear-bombs' tick
  bool clearBombsShowed = false;  // the level's clear-bombs have begun
  // Copied from the level record and read by nothing: special balls are
  // not capped (kept so the level record's field has its reader).
  int maxSpecialNum = 0;

  // A level that begins now.
  static LevelState begin(int number, int maxSpecialNum) {
    LevelState s;
    s.number = number;
    s.gameIsOver = false;
    s.maxSpecialNum = maxSpecialNum;
    return s;
  }
};

}  // namespace mv
