// Tweens of numeric fields. Every tween lives in one list; update() walks a
// snapshot of it so that callbacks may start and stop tweens (their own too)
// without disturbing the walk. A tween started during an update first moves
// on the next one.
#include "platform/Tween.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace pf {

namespace {

enum class State { Running, Paused, Stopped };

struct Tween {
  TweenId id = 0;
  const void* target = nullptr;
  struct Field {
    double* field;
    double from;
    double to;
  };
  std::vector<Field> fields;
  double durationMs = 0;
  double elapsedMs = 0;
  Ease ease = Ease::Linear;
  std::function<void()> onUpdate;
  std::function<void()> onComplete;
  State state = State::Running;
  // Set for a tween scoped to an owner's lifetime; it stops when that ends.
  bool owned = false;
  std::weak_ptr<const void> owner;
  bool ownerGone() const { return owned && owner.expired(); }
};
using TweenPtr = std::shared_ptr<Tween>;

// Slack for the frame clock's sums: 60 steps of 1000/60 ms make a second even
// when the floating-point sum lands a hair below 1000.
constexpr double kEpsMs = 1e-6;

std::vector<TweenPtr>& tweens() {
  // Never destroyed: a handle in another static may stop its tween at exit.
  static auto* list = new std::vector<TweenPtr>;
  return *list;
}

TweenId& lastId() {
  static TweenId id = 0;
  return id;
}

double eased(Ease e, double p) {
  switch (e) {
    case Ease::QuadOut:
      return 1.0 - (1.0 - p) * (1.0 - p);
    case Ease::Linear:
      break;
  }
  return p;
}

// Takes a tween out of the list; it stays alive while a snapshot holds it.
void drop(const TweenPtr& t) {
  t->state = State::Stopped;
  auto& list = tweens();
  auto it = std::find(list.begin(), list.end(), t);
  if (it != list.end()) list.erase(it);
}

bool sharesField(const Tween& t, const std::vector<TweenProp>& props) {
  for (const auto& f : t.fields) {
    for (const auto& p : props) {
      if (f.field == p.field) return true;
    }
  }
  return false;
}

Tween& begin(const void* target, std::vector<TweenProp> props, double seconds, Ease ease,
             std::function<void()> onUpdate, std::function<void()> onComplete, bool overwrite) {
  // Drop null fields up front rather than check them on every step.
  std::erase_if(props, [](const TweenProp& p) { return p.field == nullptr; });
  if (overwrite) {
    // Copy: drop() edits the list.
    std::vector<TweenPtr> rivals;
    for (const auto& t : tweens()) {
      if (t->target == target && sharesField(*t, props)) rivals.push_back(t);
    }
    for (const auto& t : rivals) drop(t);
  }
  auto t = std::make_shared<Tween>();
  t->id = ++lastId();
  t->target = target;
  t->fields.reserve(props.size());
  for (const auto& p : props) t->fields.push_back({p.field, *p.field, p.to});
  t->durationMs = seconds > 0 ? seconds * 1000.0 : 0.0;
  t->ease = ease;
  t->onUpdate = std::move(onUpdate);
  t->onComplete = std::move(onComplete);
  tweens().push_back(t);
  return *t;
}

}  // namespace

TweenId Tweens::to(const void* target, std::vector<TweenProp> props, double seconds, Ease ease,
                   std::function<void()> onUpdate, std::function<void()> onComplete, bool overwrite) {
  return begin(target, std::move(props), seconds, ease, std::move(onUpdate), std::move(onComplete), overwrite)
      .id;
}

TweenId Tweens::to(const Lifetime& owner, const void* target, std::vector<TweenProp> props, double seconds,
                   Ease ease, std::function<void()> onUpdate, std::function<void()> onComplete,
                   bool overwrite) {
  Tween& t =
      begin(target, std::move(props), seconds, ease, std::move(onUpdate), std::move(onComplete), overwrite);
  t.owned = true;
  t.owner = owner.watch();
  return t.id;
}

TweenHandle Tweens::start(const void* target, std::vector<TweenProp> props, double seconds, Ease ease,
                          std::function<void()> onUpdate, std::function<void()> onComplete, bool overwrite) {
  return TweenHandle(
      to(target, std::move(props), seconds, ease, std::move(onUpdate), std::move(onComplete), overwrite));
}

void Tweens::stop(TweenId id) {
  auto& list = tweens();
  auto it = std::find_if(list.begin(), list.end(), [id](const TweenPtr& t) { return t->id == id; });
  if (it != list.end()) drop(*it);
}

void Tweens::stopTarget(const void* target) {
  auto& list = tweens();
  for (const auto& t : list) {
    if (t->target == target) t->state = State::Stopped;
  }
  std::erase_if(list, [target](const TweenPtr& t) { return t->target == target; });
}

bool Tweens::running(TweenId id) {
  const auto& list = tweens();
  return std::any_of(list.begin(), list.end(), [id](const TweenPtr& t) { return t->id == id; });
}

void TweenHandle::reset() {
  if (id_) Tweens::stop(std::exchange(id_, 0));
}

bool TweenHandle::running() const { return id_ != 0 && Tweens::running(id_); }

bool Tweens::isTweening(const void* target) {
  const auto& list = tweens();
  return std::any_of(list.begin(), list.end(), [target](const TweenPtr& t) { return t->target == target; });
}

void Tweens::pauseAll() {
  for (const auto& t : tweens()) {
    if (t->state == State::Running) t->state = State::Paused;
  }
}

void Tweens::resumeAll() {
  for (const auto& t : tweens()) {
    if (t->state == State::Paused) t->state = State::Running;
  }
}

void Tweens::resumeTarget(const void* target) {
  for (const auto& t : tweens()) {
    if (t->target == target && t->state == State::Paused) t->state = State::Running;
  }
}

void Tweens::dropPaused() {
  auto& list = tweens();
  for (const auto& t : list) {
    if (t->state == State::Paused) t->state = State::Stopped;
  }
  std::erase_if(list, [](const TweenPtr& t) { return t->state == State::Stopped; });
}

size_t Tweens::count() { return tweens().size(); }

void Tweens::update(double dtMs) {
  // The snapshot buffer is reused from frame to frame; a nested update (from
  // a callback) gets a fresh one.
  static std::vector<TweenPtr> spare;
  std::vector<TweenPtr> snapshot = std::move(spare);
  snapshot.assign(tweens().begin(), tweens().end());

  for (const auto& t : snapshot) {
    if (t->state != State::Stopped && t->ownerGone()) drop(t);
    if (t->state != State::Running) continue;
    t->elapsedMs += dtMs;
    const bool done = t->elapsedMs + kEpsMs >= t->durationMs;
    const double p = done ? 1.0 : t->elapsedMs / t->durationMs;
    const double k = done ? 1.0 : eased(t->ease, p);
    for (const auto& f : t->fields) *f.field = done ? f.to : f.from + (f.to - f.from) * k;

    if (done) {
      // Out of the list before the callbacks, so that they see the tween as
      // finished and may start a new one on the same fields.
      drop(t);
      if (t->onUpdate) t->onUpdate();
      if (t->onComplete) t->onComplete();
    } else if (t->onUpdate) {
      t->onUpdate();
    }
  }

  snapshot.clear();
  if (spare.capacity() < snapshot.capacity()) spare = std::move(snapshot);
}

void Tweens::clear() {
  for (const auto& t : tweens()) t->state = State::Stopped;
  tweens().clear();
}

}  // namespace pf
