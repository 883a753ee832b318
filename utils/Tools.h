// Small geometric, formatting and construction helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Display.h"
#include "platform/Subscription.h"

namespace mv {

struct ButtonImages {
  std::string up, over, down, hit;  // short image names
};

class Tools {
 public:
  template <class A, class B>
  static double disAB(const A& a, const B& b) {
    return distance(a.x, a.y, b.x, b.y);
  }
  static double distance(double ax, double ay, double bx, double by);
  // Overlap of two squares of half-size r (x values first, then y values).
  // Inline: the flying-ball step runs it for every shot against every chain ball.
  static bool hitTest(double ax, double bx, double ay, double by, double r) {
    if (ax + r < bx - r) return false;
    if (ax - r > bx + r) return false;
    if (ay + r < by - r) return false;
    if (ay - r > by + r) return false;
    return true;
  }
  // The point lies in the square of half-size r around the centre, borders included.
  static bool isInEffect(double ox, double oy, double tx, double ty, double r);
  // Quadrant 1..4 of the shot around the chain ball relative to moveAng (radians).
  static int insertSide(double flyX, double flyY, double moveX, double moveY, double moveAng);
  // "mm:ss" (minutes unpadded from 100 on).
  static std::string secondToTime(int miao);
  template <class T>
  static std::vector<T> addItemToArray(const std::vector<T>& targetList, const std::vector<T>& toList,
                                       size_t inSetID) {
    std::vector<T> out(targetList.begin(), targetList.begin() + static_cast<long>(inSetID));
    out.insert(out.end(), toList.begin(), toList.end());
    out.insert(out.end(), targetList.begin() + static_cast<long>(inSetID), targetList.end());
    return out;
  }
  // A smoothed picture scaled to the game's height and centred in its width
  // (menu, stage selector and level backgrounds).
  static std::shared_ptr<pf::Bitmap> createScreenBackground(const std::string& name);
  // A four-state button centred on its origin from four short image names.
  static std::shared_ptr<pf::Button> createButton(const ButtonImages& obj);
};

// Frame-rate read-out for development (not shown by the game).
class FPS : public pf::TextField {
 public:
  FPS(double inX = 10, double inY = 10, unsigned inCol = 0);
  ~FPS() override;
  std::vector<double> times;
  int prev = 0;
  int fps = 0;

 private:
  pf::Subscription frame_;
};

}  // namespace mv
