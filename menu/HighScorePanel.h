// The best score of each level over the main menu; a tap anywhere but on a
// watch button closes it, and so does its close button. Keys and the pad move
// the highlight over the watch buttons and the close button.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace mv {

class WorldBoard;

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
  std::vector<std::shared_ptr<pf::Button>> watchBtns;
  std::shared_ptr<pf::Button> closeBtn;
  // The small screen shows the levels a page at a time, for rows tall enough
  // for a fingertip: each page holds its levels' rows, and the two buttons
  // beside close turn them (hidden where one page holds every level).
  std::vector<pf::NodePtr> pages;
  std::shared_ptr<pf::Button> prevPageBtn, nextPageBtn;
  int page = 0;
  void showPage(int index);
  std::shared_ptr<pf::TextField> title;
  // A key while the panel is shown; false when it means nothing here.
  bool onKey(int keyCode);
  std::vector<pf::Button*> buttons() const;  // the shown watch buttons, close, then the page buttons
  KeyNav nav;
  // A line under the scores (why a replay was refused); empty hides it.
  void showMessage(const std::string& text);
  std::shared_ptr<pf::TextField> difficultyField;  // the difficulty shown, under the title
  std::shared_ptr<pf::TextField> messageField;
  // Two tabs: this player's bests, and the world's top runs of a level.
  void showTab(bool worldTab);
  bool worldShown() const;
  pf::NodePtr localView;  // the bests' table
  std::shared_ptr<WorldBoard> world;
  std::shared_ptr<pf::Button> localTabBtn, worldTabBtn;
};

}  // namespace mv
