/*
 * Holds the fixed glow types and colours and builds a glow's stopped clip, whose name joins one of
 * each: type "back" with id 3 gives "back_blue".
 */
#include "balls/Shine.h"

#include "balls/Ball.h"
#include "core/DeviceProfile.h"
#include "platform/Log.h"

namespace mv {

const std::array<std::string, 3> Shine::typeList = {"back", "bomb", "hand"};
const std::array<std::string, 6> Shine::colors = {"red", "green", "blue", "yellow", "purple", "white"};

void Shine::setColor(int id, const std::string& t) {
  if (id < 1 || id > static_cast<int>(colors.size())) {
    pf::log("balls: glow colour id " + std::to_string(id) + " is out of range; using 1");
    id = 1;
  }
  type = t;
  colorID = id;
  view = std::make_shared<pf::SLClip>(Ball::atlasOr(DeviceProfile::tilesheet_shine, "tilesheet_shine"),
                                      type + "_" + colors[static_cast<size_t>(id - 1)], 8, false);
  view->stop();
}

void Shine::removeFromParent() {
  // Without a clip or a parent nothing happens, so a repeated call is harmless.
  if (view && view->parent()) view->removeFromParent();
}

}  // namespace mv
