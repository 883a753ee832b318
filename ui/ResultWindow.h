// The play screen's one window: paused, game over and stage complete, with
// the level's results and the music and sound switches. It only shows
// things; the play screen handles the buttons.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace mv {

class ResultWindow : public pf::Node {
 public:
  struct Results {
    int maxCombo = 0, maxChain = 0, coins = 0, totalScore = 0;
    std::string aceTime, yourTime;
    int bonus = 0, score = 0, bestScore = 0;
  };

  ResultWindow();
  ~ResultWindow() override;

  std::shared_ptr<pf::Shape> alphaBG;
  std::shared_ptr<pf::Node> bgClip;
  double bgWid = 0;
  double bgHei = 0;

  std::shared_ptr<pf::Button> backBtn, levelsBtn, replayBtn, nextBtn, homeBtn;
  std::shared_ptr<pf::Button> musicBtn, musicMuteBtn, sndBtn, sndMuteBtn;
  // The paused window's gear, beside the title: the settings panel (the play
  // screen decides what a click does). Hidden in the other modes.
  std::shared_ptr<pf::Button> settingsBtn;

  std::shared_ptr<pf::Bitmap> titleGameOver, titleStageComplete, titleGamePaused;
  std::shared_ptr<pf::Bitmap> infoText;
  std::shared_ptr<pf::Node> textLayer;
  std::shared_ptr<pf::TextField> maxComboText, maxChainText, coinsText, totalScoreText;
  std::shared_ptr<pf::TextField> aceTimeText, yourTimeText, bonusText, scoreText;
  std::shared_ptr<pf::TextField> bestScoreText;
  // The game-over mode's line: the level's score and its stored best.
  std::shared_ptr<pf::TextField> gameOverScoreText;
  // The difficulty played, over the window's frame (off normal only).
  std::shared_ptr<pf::TextField> difficultyText;
  // Unit of the window's places: 1, or 0.5 with the small picture set.
  double u = 1;

  // Arranges the window for "paused", "gameOver" or "stageComplete"; any
  // other text changes nothing. Visibility of the window is the caller's.
  void show(const std::string& str);
  void showScore(const Results& obj);
  // The game-over line; best below 0 shows "-".
  void showGameOverScore(int score, int best);
  // Names the level's difficulty in the result modes; empty: nothing shown.
  void setDifficulty(const std::string& label);
  // a is the "on" button, b the "off" one; vb false hides both.
  static void setVisibleOfSWButton(pf::Button* a, pf::Button* b, bool isOn, bool vb);

 private:
  // A result text and the room it has between its label and its column's end.
  struct Fit {
    pf::TextField* field;
    double width;
    double top;
  };
  std::vector<Fit> fitWidths;
  // Sets a result text, smaller where it would run into its label.
  void fitText(pf::TextField& t, const std::string& s);
};

}  // namespace mv
