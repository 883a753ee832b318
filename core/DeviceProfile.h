// The device profile: device type, game space, horizontal offset, the two
// texture atlases, and the image lookup by short name.
#pragma once

#include <memory>
#include <string>

#include "platform/Aside.h"
#include "platform/Image.h"
#include "platform/SpriteSheet.h"

namespace mv {

class DeviceProfile {
 public:
  static std::string device;  // "iPhone3", "iPhone4", "iPhone5", "iPad2", "iPad3", "unknow"
  static double gameWidth;
  static double gameHeight;
  static double fixX;
  static const std::string ex_iphone;    // "x1/"
  static const std::string ex_iphonehd;  // "x2/"
  static const std::string ex_ipad;      // "ipadx1/"
  static const std::string ex_ipadhd;    // "ipadx2/"
  static std::shared_ptr<pf::Atlas> tilesheet_balls;
  static std::shared_ptr<pf::Atlas> tilesheet_shine;

  // Settles the device from the screen size and sets fixX. Where pictures
  // decode beside the game's thread the atlases are left to ensureAtlases (the
  // menu draws nothing from them); the page, which has no thread to decode
  // on, takes them now, before the first frame, rather than as a long task later.
  static void init();
  // Loads the two atlases unless they are loaded: the play screen calls it
  // before it builds its layers (a miss is logged by the catalogue).
  static void ensureAtlases();
  // The device type for the screen size; sets gameWidth and gameHeight.
  static std::string getDeviceType();
  // Same, for an explicit resolution (tests and the tool); also sets device and fixX.
  static std::string getDeviceType(int screenW, int screenH);
  // The image "assets/images/" + prefix + str (null if the catalogue lacks it),
  // shared with its other holders (Assets::getSharedBitmapData) unless cached.
  static std::shared_ptr<pf::Image> getBitmapData(const std::string& str, bool useCache = false);
  // Loads the two atlases only (tests that need balls without a device).
  static bool loadAtlases();
  // Starts decoding the two atlas pictures on other threads (one each), so that
  // loadAtlases finds them ready (start-up runs on meanwhile).
  static void prefetchAtlases();
  // Starts decoding pictures of these names (as getBitmapData names them) on
  // the spare lane, or the one given, for a screen built soon after.
  static void prefetchPictures(const std::vector<std::string>& names);
  static void prefetchPictures(const std::vector<std::string>& names, pf::AsideLane& lane);
  // The image set prefix of the current device ("x1/" for "iPhone3", "x2/" otherwise).
  static std::string imagePrefix();
  // Size of the device's pictures against the double-size set they are drawn
  // for: 0.5 for the small set (480x320), 1 otherwise. Layouts written in the
  // double-size set's units multiply by it.
  static double imageScale();
};

}  // namespace mv
