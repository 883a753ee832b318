// The best score of each level over the main menu; a tap anywhere closes it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"

namespace mv {

class HighScorePanel : public pf::Node {
 public:
  static constexpr int levelCount = 25;

  HighScorePanel();
  // Re-reads soScore and shows the panel.
  void open();
  void close();

  // The text shown for a level's best score: the number, or "-" for none.
  static std::string scoreText(int level);

  std::shared_ptr<pf::Shape> cover;  // takes the closing tap
  pf::NodePtr box;
  std::vector<std::shared_ptr<pf::TextField>> scoreFields;  // level k + 1
  // Centre of the free room at the right of each level's row (in box units),
  // for a small per-level button.
  std::vector<pf::Point> rowRights;
  // "watch" of level k + 1 in its row's room, shown when the level has a
  // replay; a click sends "changescreen" with the id "replay" and the level.
  std::vector<pf::NodePtr> watchBtns;
  // A line under the scores (why a replay was refused); empty hides it.
  void showMessage(const std::string& text);
  std::shared_ptr<pf::TextField> difficultyField;  // the difficulty shown, under the title
  std::shared_ptr<pf::TextField> messageField;
};

}  // namespace mv
