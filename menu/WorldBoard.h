// The world's top runs on one board, as rows inside a menu panel: a level's
// board (with a chooser for the level) or a day's challenge. Each row has a
// watch button that downloads the run and plays it; the player's own rank
// closes the list. Answers come through the frame loop and never hold up a
// frame; offline, or with no server set, a single line says so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/BoardClient.h"
#include "platform/Display.h"
#include "platform/Subscription.h"

namespace mv {

class WorldBoard : public pf::Node {
 public:
  enum class Kind { Level, Daily };
  // top: the first line's y in the panel's box units.
  WorldBoard(Kind kind, double top);

  // Asks the server for level's board (Kind::Level) or date's (Kind::Daily).
  void showLevel(int level);
  void showDay(const std::string& date);
  // Stops waiting for answers (the panel closed).
  void stop();
  int level() const { return level_; }
  // The pressable buttons: the level chooser, the shown rows' watch buttons, the row pages.
  std::vector<pf::Button*> buttons() const;
  // The board's difficulty: the one the player has chosen.
  static std::string difficulty();

  std::shared_ptr<pf::TextField> heading;  // "LEVEL 7" on a level board
  std::shared_ptr<pf::TextField> status;   // offline, waiting, no runs yet
  std::shared_ptr<pf::TextField> you;      // the player's own rank
  std::shared_ptr<pf::Button> prevLevelBtn, nextLevelBtn;
  std::shared_ptr<pf::Button> rowsUpBtn, rowsDownBtn;  // the small screen: five rows a page
  struct Row {
    pf::NodePtr node;
    std::shared_ptr<pf::TextField> rank, name, score;
    std::shared_ptr<pf::Button> watch;
    std::int64_t run = 0;
  };
  std::vector<Row> rows;
  const Board& board() const { return board_; }

 private:
  void ask();
  void show(const Board& b);
  void showRowPage(int page);
  void watch(std::int64_t run);

  Kind kind_;
  int level_ = 1;
  std::string date_;
  int rowPage_ = 0;
  int rowsPerPage_ = BoardClient::topCount;
  Board board_;
  BoardClient client_;
  pf::Subscription frame_;
};

}  // namespace mv
