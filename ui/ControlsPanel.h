// The controls at a glance: what the mouse, the keys and a pad do, one row an
// action, in the menus' panel frame. Opened from the settings panel and from
// the pause window; Escape, Return or its close button closes it.
#pragma once

#include <memory>
#include <vector>

#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace mv {

class ControlsPanel : public pf::Node {
 public:
  ControlsPanel();
  void open();
  void close();
  // A key while the panel is shown; false when it means nothing here.
  bool onKey(int keyCode);

  std::shared_ptr<pf::Shape> cover;  // dims what lies under it and keeps presses off it
  pf::NodePtr box;
  std::shared_ptr<pf::TextField> title;
  std::vector<std::shared_ptr<pf::TextField>> cells;  // row by row, column by column
  std::shared_ptr<pf::Button> closeBtn;
  KeyNav nav;
};

}  // namespace mv
