// The player's name on the world boards, chosen on a panel of letter keys
// that the pointer, the arrow keys and the pad all reach; letters typed on a
// keyboard go straight in. Kept in settings.cfg.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "ui/KeyNav.h"

namespace mv {

class NamePanel : public pf::Node {
 public:
  static constexpr size_t maxLength = 12;

  NamePanel();
  // Shows the panel with the name kept so far; onDone runs when it closes.
  void open(std::function<void()> onDone = nullptr);
  // OK: keeps the name (an empty one is not kept) and closes.
  void accept();
  void cancel();
  bool onKey(int keyCode);
  std::vector<pf::Button*> buttons() const;
  const std::string& name() const { return name_; }
  // Adds a letter (A-Z, 0-9 or a space) or takes the last one away.
  void type(char c);
  void erase();

  std::shared_ptr<pf::Shape> cover;
  pf::NodePtr box;
  std::shared_ptr<pf::TextField> title, field;
  std::vector<std::shared_ptr<pf::Button>> keys;  // the letters, then space
  std::shared_ptr<pf::Button> delBtn, okBtn, cancelBtn;
  KeyNav nav;

 private:
  void showName();
  std::string name_;
  std::function<void()> onDone_;
};

}  // namespace mv
