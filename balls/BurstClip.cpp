/*
 * Builds a stopped, one-shot burst clip for a colour id, from the atlas the balls use.
 */
#include "balls/BurstClip.h"

#include "balls/Ball.h"
#include "core/DeviceProfile.h"
#include "platform/Log.h"

namespace mv {

const std::array<std::string, 6> BurstClip::colors = {"ex_red",    "ex_green",  "ex_blue",
                                                      "ex_yellow", "ex_purple", "ex_white"};

void BurstClip::setColor(int id) {
  // Checked before indexing, since ids count from 1: id 6 reads entry 5, and id 0 falls back to
  // "ex_red".
  if (id < 1 || id > static_cast<int>(colors.size())) {
    pf::log("balls: burst colour id " + std::to_string(id) + " is out of range; using 1");
    id = 1;
  }
  colorID = id;
  view = std::make_shared<pf::SLClip>(Ball::atlasOr(DeviceProfile::tilesheet_balls, "tilesheet_balls"),
                                      colors[static_cast<size_t>(id - 1)], 80, false);
  view->alpha = 0.7;
  view->stop();
}

}  // namespace mv
