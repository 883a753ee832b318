#include "balls/Pool.h"

#include "balls/Ball.h"

namespace mv {

std::map<std::string, std::vector<BallPtr>> Pool::poolArrObject;

namespace {
std::string keyOf(int colorID, const std::string& type) { return "ball" + std::to_string(colorID) + type; }
}  // namespace

BallPtr Pool::takeABall(int colorID, const std::string& type) {
  auto& list = poolArrObject[keyOf(colorID, type)];
  if (!list.empty()) {
    BallPtr b = std::move(list.back());
    list.pop_back();
    return b;
  }
  auto b = std::make_shared<Ball>();
  b->type = type;
  b->setColor(colorID);
  return b;
}

void Pool::recoverABall(const BallPtr& b) {
  if (!b) return;
  // A ball taken again starts with no links to the level it left.
  b->catchedBall.reset();
  b->frontBall.reset();
  b->backBall.reset();
  b->hasAQHBall = false;
  b->shine.reset();
  b->exBall.reset();
  poolArrObject[keyOf(b->colorID, b->type)].push_back(b);
}

std::shared_ptr<BurstClip> Pool::takeAEx(int colorID) {
  auto ex = std::make_shared<BurstClip>();
  ex->setColor(colorID);
  return ex;
}

}  // namespace mv
