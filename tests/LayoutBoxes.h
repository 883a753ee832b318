// What the layout tests share: boxes on the screen with a name each, and the
// faults of a screen's boxes in one line, so a failure lists every overlap.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/DeviceProfile.h"
#include "platform/Display.h"

namespace mv::test {

struct NamedBox {
  std::string name;
  pf::Rect box;  // screen units
};

inline pf::Rect screenBox(const pf::Node& n) { return n.boundsThrough(n.globalTransform()); }

inline bool overlap(const pf::Rect& a, const pf::Rect& b) {
  constexpr double kSlack = 0.5;  // shared edges and rounding
  return a.x + a.w > b.x + kSlack && b.x + b.w > a.x + kSlack && a.y + a.h > b.y + kSlack &&
         b.y + b.h > a.y + kSlack;
}

// " [a leaves the picture]" for each box off the game's picture and
// " [a / b]" for each pair that collide; "" when the layout is sound.
inline std::string layoutFaults(const std::vector<NamedBox>& all) {
  std::ostringstream faults;
  const double gw = mv::DeviceProfile::gameWidth, gh = mv::DeviceProfile::gameHeight;
  for (size_t i = 0; i < all.size(); ++i) {
    const pf::Rect& r = all[i].box;
    if (r.x < -0.5 || r.y < -0.5 || r.x + r.w > gw + 0.5 || r.y + r.h > gh + 0.5)
      faults << " [" << all[i].name << " leaves the picture]";
    for (size_t j = i + 1; j < all.size(); ++j)
      if (overlap(r, all[j].box)) faults << " [" << all[i].name << " / " << all[j].name << "]";
  }
  return faults.str();
}

}  // namespace mv::test
