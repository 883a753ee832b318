/*
 * Measures and classifies positions, formats times, builds scaled pictures and buttons, and shows
 * a frame rate. The static helpers keep no state of their own; the builders look images up by name
 * and still return an object when there is no image. The frame counter works by itself from a
 * per-frame callback set up in its constructor.
 */
#include "utils/Tools.h"

#include <cmath>
#include <numbers>

#include "core/Assets.h"
#include "core/DeviceProfile.h"
#include "platform/Clock.h"

namespace mv {

double Tools::distance(double ax, double ay, double bx, double by) {
  const double dx = ax - bx;
  const double dy = ay - by;
  return std::sqrt(dx * dx + dy * dy);
}

bool Tools::isInEffect(double ox, double oy, double tx, double ty, double r) {
  if (tx > ox + r) return false;
  if (ty > oy + r) return false;
  if (tx < ox - r) return false;
  if (ty < oy - r) return false;
  return true;
}

int Tools::insertSide(double flyX, double flyY, double moveX, double moveY, double moveAng) {
  const double rad = std::atan2(flyY - moveY, flyX - moveX) - moveAng;
  // 0 lies outside the quadrants 1..4 and marks an angle that is not finite.
  if (!std::isfinite(rad)) return 0;
  // moveAng may hold several turns, so the difference is folded into (-180, 180]. A difference of
  // 270 becomes -90 and gives 1; exactly 90 gives 3.
  double deg = std::fmod(rad * 180.0 / std::numbers::pi, 360.0);  // (-360, 360)
  if (deg > 180) deg -= 360;
  if (deg <= -180) deg += 360;
  if (deg < -90) return 4;
  if (deg >= 90) return 3;
  if (deg >= 0) return 2;
  return 1;
}

std::string Tools::secondToTime(int miao) {
  if (miao < 0) miao = 0;  // no caller passes one; show a clean zero
  const int minutes = miao / 60;
  const int seconds = miao % 60;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // added in front of a temporary string.
  auto two = [](std::string& out, int v) {
    // 125 seconds come out as 02:05.
    if (v < 10) out += '0';
    out += std::to_string(v);
  };
  std::string text;
  two(text, minutes);
  text += ':';
  two(text, seconds);
  return text;
}

std::shared_ptr<pf::Bitmap> Tools::createScreenBackground(const std::string& name) {
  auto pic = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData(name), true);
  if (pic->image && pic->image->height() > 0) {
    const double s = DeviceProfile::gameHeight / pic->image->height();
    pic->setScale(s);
    // Negative when the scaled picture is wider than the game, so both sides overhang equally.
    pic->x = (DeviceProfile::gameWidth - pic->image->width() * s) / 2;
  }
  return pic;
}

std::shared_ptr<pf::Button> Tools::createButton(const ButtonImages& obj) {
  auto state = [](const std::string& name) {
    auto holder = std::make_shared<pf::Node>();
    auto bm = std::make_shared<pf::Bitmap>(DeviceProfile::getBitmapData(name), true);
    if (bm->image) {
      // Centred on the holder's origin, so buttons are placed by their centres.
      bm->x = -bm->image->width() / 2.0;
      bm->y = -bm->image->height() / 2.0;
    }
    // Added even without an image, so the button gets a node for each of its four states.
    holder->addChild(bm);
    return holder;
  };
  auto up = state(obj.up);
  auto over = state(obj.over);
  auto down = state(obj.down);
  auto hit = state(obj.hit);
  return std::make_shared<pf::Button>(up, over, down, hit);
}

FPS::FPS(double inX, double inY, unsigned inCol)
    : pf::TextField(Assets::getFont("assets/fonts/Ovrelda.ttf"), 20, inCol) {
  x = inX;
  y = inY;
  mouseEnabled = false;  // not selectable
  setWidth(150);
  setBold(true);
  setText("FPS:");
  // The callback uses this, so the subscription is kept in a member of the same object.
  frame_ = pf::stage().subscribeFrame([this] {
    const double now = pf::clock().nowMs() / 1000.0;
    // Times are appended in clock order, so dropping old ones from the front leaves the frames of
    // the last second, this one included.
    times.push_back(now);
    while (!times.empty() && times.front() < now - 1) times.erase(times.begin());
    fps = static_cast<int>(times.size());
    // prev stays untouched while hidden, so the text catches up once visible again.
    if (visible && fps != prev) {
      prev = fps;
      setText("FPS: " + std::to_string(fps));
    }
  });
}

FPS::~FPS() = default;

}  // namespace mv
