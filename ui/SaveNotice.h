// A small notice at the top of the screen, shown once per run when saving
// the progress fails: the player learns that progress is not being kept.
#pragma once

#include <memory>
#include <string>

#include "platform/Display.h"
#include "platform/Subscription.h"

namespace mv {

class SaveNotice : public pf::Node {
 public:
  static constexpr const char* text = "Progress could not be saved";
  // Frames the notice stays fully visible, then the frames of its fade.
  static constexpr int holdFrames = 240;  // 4 s
  static constexpr int fadeFrames = 30;

  SaveNotice();
  ~SaveNotice() override;
  SaveNotice(const SaveNotice&) = delete;
  SaveNotice& operator=(const SaveNotice&) = delete;

  // Makes this notice the one shown when a flush of the store fails.
  static void listen(const std::shared_ptr<SaveNotice>& notice);
  // Shows the notice, the first time only; later calls do nothing.
  void show();
  bool shown() const { return shown_; }

 private:
  void build();
  void step();
  bool shown_ = false;
  int frame_ = 0;
  pf::Subscription fading_;  // while the notice shows
};

}  // namespace mv
