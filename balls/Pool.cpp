/*
 * Hands out balls and takes them back, keeping the spares in one list per colour and type; a
 * request is met from the end of its list, and a new ball is built only when that list is empty.
 */
#include "balls/Pool.h"

#include "balls/Ball.h"

namespace mv {

namespace {
std::string keyOf(int colorID, const std::string& type) { return "ball" + std::to_string(colorID) + type; }
}  // namespace

BallPtr Pool::takeABall(int colorID, const std::string& type) {
  auto& list = spare_[keyOf(colorID, type)];
  if (!list.empty()) {
    BallPtr b = std::move(list.back());
    list.pop_back();
    // A spare may come from an earlier level, so its level pointer is renewed.
    b->level = level;
    return b;
  }
  auto b = std::make_shared<Ball>();
  b->type = type;
  b->level = level;
  b->setColor(colorID);
  if (shadowGroup) shadowGroup->addChild(b->shadow);
  if (dazzlingGroup) dazzlingGroup->addChild(b->dazzling);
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
  spare_[keyOf(b->colorID, b->type)].push_back(b);
}

size_t Pool::spareCount(int colorID, const std::string& type) const {
  // Uses find because operator[] would add an empty list for each key asked about.
  auto it = spare_.find(keyOf(colorID, type));
  return it == spare_.end() ? 0 : it->second.size();
}

std::shared_ptr<BurstClip> Pool::takeAEx(int colorID) {
  auto ex = std::make_shared<BurstClip>();
  ex->setColor(colorID);
  return ex;
}

}  // namespace mv
