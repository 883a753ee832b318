#include "core/DeviceProfile.h"

#include <algorithm>
#include <cmath>

#include "core/Assets.h"
#include "platform/App.h"
#include "platform/Aside.h"
#include "platform/Log.h"

namespace mv {

std::string DeviceProfile::device = "unknow";
double DeviceProfile::gameWidth = 960;
double DeviceProfile::gameHeight = 640;
double DeviceProfile::fixX = 0;
const std::string DeviceProfile::ex_iphone = "x1/";
const std::string DeviceProfile::ex_iphonehd = "x2/";
const std::string DeviceProfile::ex_ipad = "ipadx1/";
const std::string DeviceProfile::ex_ipadhd = "ipadx2/";
std::shared_ptr<pf::Atlas> DeviceProfile::tilesheet_balls;
std::shared_ptr<pf::Atlas> DeviceProfile::tilesheet_shine;

namespace {

struct DeviceRow {
  int largerSide;
  const char* device;
  double gameWidth, gameHeight, fixX;
};

// Compared in this order; the first row whose larger side matches wins.
constexpr DeviceRow kDevices[] = {
    {480, "iPhone3", 480, 320, 0},    {960, "iPhone4", 960, 640, 0},
    {1136, "iPhone5", 1136, 640, 88},  // (1136 - 960) / 2
    {1024, "iPad2", 1024, 768, 32},    // (1024 - 960) / 2
    {2048, "iPad3", 2048, 1536, 0},
};
constexpr DeviceRow kUnknown = {0, "unknow", 960, 640, 0};

// A screen that is none of the devices (a desktop window of any size) takes
// the profile closest to its shape: 16:9 the 1136x640 game space, 4:3 the
// 1024x768 one, 3:2 the 960x640 one. The picture is scaled to the window by
// one factor, so the closest shape leaves the smallest bars.
const DeviceRow& nearestInShape(int larger, int smaller) {
  static constexpr const DeviceRow* candidates[] = {&kDevices[2], &kDevices[3], &kDevices[1]};
  const double aspect = static_cast<double>(larger) / smaller;
  const DeviceRow* best = candidates[0];
  for (const DeviceRow* row : candidates)
    if (std::abs(row->gameWidth / row->gameHeight - aspect) <
        std::abs(best->gameWidth / best->gameHeight - aspect))
      best = row;
  return *best;
}

const DeviceRow& rowFor(int screenW, int screenH) {
  const int larger = std::max(screenW, screenH);
  const int smaller = std::min(screenW, screenH);
  for (const auto& row : kDevices)
    if (row.largerSide == larger) return row;
  if (smaller <= 0) return kUnknown;
  return nearestInShape(larger, smaller);
}

const DeviceRow& rowForDevice(const std::string& device) {
  for (const auto& row : kDevices)
    if (device == row.device) return row;
  return kUnknown;
}

std::shared_ptr<pf::Atlas> loadAtlas(const std::string& imageId, const std::string& xmlId) {
  auto image = Assets::getBitmapData(imageId, true);
  auto xml = Assets::getText(xmlId);
  if (!image || !xml) return nullptr;  // the catalogue has logged the miss
  std::string error;
  auto atlas = pf::Atlas::create(image, *xml, &error);
  if (!atlas) pf::log("Orv: atlas \"" + xmlId + "\" is unreadable: " + error);
  // Its texture is made in spare frame time before the play screen first draws it.
  if (atlas) pf::uploadSoon(image);
  return atlas;
}

}  // namespace

void DeviceProfile::init() {
  device = getDeviceType();
  if (!pf::asideHasThreads()) ensureAtlases();
  fixX = rowForDevice(device).fixX;
}

void DeviceProfile::ensureAtlases() {
  if (!tilesheet_balls || !tilesheet_shine) loadAtlases();
}

std::string DeviceProfile::getDeviceType() { return getDeviceType(pf::screenWidth(), pf::screenHeight()); }

std::string DeviceProfile::getDeviceType(int screenW, int screenH) {
  const DeviceRow& row = rowFor(screenW, screenH);
  gameWidth = row.gameWidth;
  gameHeight = row.gameHeight;
  // Settled here as well so that a caller that only asks for the type (the
  // tool, tests) sees a complete profile.
  device = row.device;
  fixX = row.fixX;
  return row.device;
}

namespace {
const char* const kBallsAtlas = "assets/spritesheets/VidevOroz-hd.png";
const char* const kShineAtlas = "assets/spritesheets/ts-hd.png";
}  // namespace

void DeviceProfile::prefetchAtlases() {
  // Each on a lane of its own: the menu waits for the slower one only.
  Assets::prefetchImages({kBallsAtlas});
  Assets::prefetchImages({kShineAtlas}, pf::spareLane());
}

void DeviceProfile::prefetchPictures(const std::vector<std::string>& names) {
  prefetchPictures(names, pf::spareLane());
}

void DeviceProfile::prefetchPictures(const std::vector<std::string>& names, pf::AsideLane& lane) {
  std::vector<std::string> ids;
  for (const std::string& name : names) {
    // The id getBitmapData reads: the small set falls back on the double-size one.
    std::string id = "assets/images/" + imagePrefix() + name;
    if (Assets::kindOf(id).empty()) id = "assets/images/" + std::string(ex_iphonehd) + name;
    ids.push_back(id);
  }
  Assets::prefetchImages(ids, lane);
}

bool DeviceProfile::loadAtlases() {
  tilesheet_balls = loadAtlas(kBallsAtlas, "assets/spritesheets/VidevOroz-hd.xml");
  tilesheet_shine = loadAtlas(kShineAtlas, "assets/spritesheets/ts-hd.xml");
  return tilesheet_balls && tilesheet_shine;
}

std::string DeviceProfile::imagePrefix() {
  if (device == "iPhone3") return ex_iphone;
  if (device == "iPhone4" || device == "iPhone5" || device == "iPad2" || device == "iPad3" ||
      device == "unknow")
    return ex_iphonehd;
  return {};
}

double DeviceProfile::imageScale() { return imagePrefix() == ex_iphone ? 0.5 : 1.0; }

std::shared_ptr<pf::Image> DeviceProfile::getBitmapData(const std::string& str, bool useCache) {
  const std::string prefix = imagePrefix();
  const std::string id = "assets/images/" + prefix + str;
  if (prefix == ex_iphone && Assets::kindOf(id).empty()) {
    // The small set is not shipped: halve the double-size picture so a
    // 480x320 screen still shows the game.
    auto big = Assets::getBitmapData("assets/images/" + ex_iphonehd + str, useCache);
    return big ? big->scaled(0.5) : nullptr;
  }
  // Nothing paints on these pictures: the states of a button and the screens
  // built again share one decode instead of a copy each.
  return useCache ? Assets::getBitmapData(id, true) : Assets::getSharedBitmapData(id);
}

}  // namespace mv
