#include "shell/InterstitialClip.h"

#include "platform/Log.h"
#include "platform/Sound.h"

#ifndef MV_INTERSTITIAL_UNIT
#define MV_INTERSTITIAL_UNIT "mv-interstitial-local-0001"
#endif

namespace shell {

void InterstitialClip::start() {
  state = true;
  if (!volumeSet_) volume = 1;
  volumeSet_ = true;
  pf::stage().on(pf::ev::Activate, [this](pf::Event&) { onActivate(); });
  pf::stage().on(pf::ev::Deactivate, [this](pf::Event&) { onDeactivate(); });
  service_ = std::make_unique<pf::Interstitial>(MV_INTERSTITIAL_UNIT);
  adTimer_ = std::make_unique<pf::Timer>(AdPeriodMs);
  adTimer_->onTick([this] { onAdTick(); });
  adTimer_->start();
}

void InterstitialClip::onActivate() {
  state = true;
  pf::log("inside");
  // Full volume again, whatever the game's own music and effect switches say.
  volume = 1;
  pf::setMasterVolume(volume);
}

void InterstitialClip::onDeactivate() {
  state = false;
  pf::log("outside");
  volume = volume == 1 ? 0 : 1;
  pf::setMasterVolume(volume);
}

void InterstitialClip::onAdTick() {
  // In the background no advertisement is asked for; the next chance is a period later.
  if (!state) return;
  // Nor while a replay plays: it is watched without interruption.
  if (pf::advertisementsHeld()) {
    pf::log("Advertisement skipped: a replay is playing");
    return;
  }
  pf::log("Ready");
  pf::Interstitial* ads = service_.get();
  ads->setListener([ads](const std::string& type, const std::string& data) {
    if (type == pf::Interstitial::Cached) {
      ads->show();
      ads->setListener({});
      return;
    }
    pf::log(type + " " + data);
  });
  ads->initialise();
  ads->cache();
}

}  // namespace shell
