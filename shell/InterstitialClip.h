// The shell's advertisement timer and background muting.
#pragma once

#include <memory>

#include "platform/Ads.h"
#include "platform/Display.h"
#include "platform/Timer.h"

namespace shell {

class InterstitialClip : public pf::Node {
 public:
  // 110 seconds between advertisement requests.
  static constexpr double AdPeriodMs = 110000;

  // Runs the start-up once the object is on the stage.
  void start();

  bool state = true;  // the app is in the foreground
  double volume = 1;  // the global volume to apply

  void onActivate();
  void onDeactivate();
  void onAdTick();
  pf::Interstitial* service() const { return service_.get(); }

 private:
  bool volumeSet_ = false;
  std::unique_ptr<pf::Interstitial> service_;
  std::unique_ptr<pf::Timer> adTimer_;
};

}  // namespace shell
