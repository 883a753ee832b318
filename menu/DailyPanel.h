// Today's challenge over the main menu: the day (UTC), its level, the
// player's best of the day, a play button and the day's world board. The
// level and seed come from the date alone, so it plays offline too.
#pragma once

#include <memory>
#include <string>

#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace mv {

class WorldBoard;

class DailyPanel : public pf::Node {
 public:
  DailyPanel();
  // Shows the challenge of date ("YYYY-MM-DD"; empty: today, UTC).
  void open(const std::string& date = "");
  void close();
  // A key while the panel is shown; false when it means nothing here.
  bool onKey(int keyCode);
  std::vector<pf::Button*> buttons() const;
  const std::string& date() const { return date_; }

  std::shared_ptr<pf::Shape> cover;
  pf::NodePtr box;
  std::shared_ptr<pf::TextField> title, dayLine, bestLine;
  std::shared_ptr<pf::Button> playBtn, closeBtn;
  std::shared_ptr<WorldBoard> board;
  KeyNav nav;

 private:
  std::string date_;
};

}  // namespace mv
