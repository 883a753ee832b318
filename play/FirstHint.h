// The first game's hint: how to aim, fire and swap, worded for the input the
// player is using (mouse, keys or a pad). It shows on a level's start while
// the player has cleared no level and has never fired, and goes for good at
// the first shot (remembered in the settings file, beside the volumes).
#pragma once

#include <memory>
#include <string>

#include "platform/Display.h"

namespace mv {

class FirstHint : public pf::Node {
 public:
  enum class Input { Mouse, Keys, Pad };
  static constexpr const char* seenKey = "firstHintSeen";

  FirstHint();
  ~FirstHint() override;
  FirstHint(const FirstHint&) = delete;
  FirstHint& operator=(const FirstHint&) = delete;

  // A level starts (a replay shows no hint).
  void levelStarted(bool replaying);
  // The player's first shot: the hint goes and never comes back.
  void shotFired();
  // The level ends without a shot: hidden until the next start.
  void dismiss();
  // The hint's words for an input.
  static std::string text(Input in);
  void setInput(Input in);
  Input input() const { return input_; }

  std::shared_ptr<pf::Shape> plate;
  std::shared_ptr<pf::TextField> line;

 private:
  void listen(bool on);
  Input input_ = Input::Mouse;
  int size_ = 22;  // the words' size before any shrinking
  pf::ListenerId moveId_ = 0, keyId_ = 0, axisId_ = 0;
};

}  // namespace mv
