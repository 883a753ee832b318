#include "platform/Ads.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Trace.h"

namespace pf {

namespace {

// About two seconds of 60 Hz frames.
constexpr int PreGameAdFrames = 120;

bool held = false;
int cardsUp = 0;  // interstitial cards showing

// The card stands for the app being in the background; the game hears it
// through the one input path, so a recorded level pauses where it paused.
void activation(bool active) {
  ScriptEvent e;
  e.kind = active ? ScriptEvent::Kind::Activate : ScriptEvent::Kind::Deactivate;
  e.frame = clock().frame() + 1;
  deliverInput(e);
}

// Runs fn once on the next frame.
void nextFrame(std::function<void()> fn) {
  auto id = std::make_shared<ListenerId>(0);
  *id = stage().onFrame([id, fn = std::move(fn)]() {
    stage().offFrame(*id);
    fn();
  });
}

// A full-screen card drawn with shapes only: the platform has no game art.
std::shared_ptr<Node> makeCard(unsigned background, unsigned accent) {
  double w = std::max<double>(stage().frameWidth, screenWidth());
  double h = std::max<double>(stage().frameHeight, screenHeight());
  auto card = std::make_shared<Node>();
  card->name = "adCard";
  card->addChild(Shape::rect(0, 0, w, h, background, 1));
  double fw = stage().frameWidth, fh = stage().frameHeight;
  card->addChild(Shape::roundRect(fw * 0.2, fh * 0.2, fw * 0.6, fh * 0.6, 40, 40, accent, 0.9));
  card->addChild(Shape::circle(fw * 0.5, fh * 0.45, fh * 0.12, 0xffffff, 0.85));
  card->addChild(Shape::rect(fw * 0.3, fh * 0.66, fw * 0.4, fh * 0.05, 0xffffff, 0.6));
  return card;
}

}  // namespace

void holdAdvertisements(bool h) { held = h; }
bool advertisementsHeld() { return held; }
bool advertisementShowing() { return cardsUp > 0; }

void showPreGameAd(Node* surface, const std::string& gameId, std::function<void()> onComplete) {
  auto done = std::make_shared<bool>(false);
  auto finish = [done, onComplete = std::move(onComplete)]() {
    // Exactly once, whatever happens to the card.
    if (*done) return;
    *done = true;
    trace("preGameAdDone");
    if (onComplete) onComplete();
  };
  if (options().noAds || !options().replayFile.empty()) {
    // A replay from the command line is watched at once.
    log("Pre-game advertisement off");
    nextFrame(finish);
    return;
  }
  if (!options().standInAds) {
    // A desktop has no advertisement network: nothing to wait for.
    log("Pre-game advertisement " + gameId +
        ": initialisation failed (no advertisement network on the desktop)");
    nextFrame(finish);
    return;
  }
  log("Pre-game advertisement " + gameId);
  trace("preGameAd", {{"id", jsonString(gameId)}});
  Node* parent = surface ? surface : &stage();
  std::shared_ptr<Node> card = makeCard(0x101828, 0x2a6fdb);
  // A countdown strip that fills over the two seconds, since there is no skip.
  double fw = stage().frameWidth, fh = stage().frameHeight;
  auto strip = Shape::rect(fw * 0.3, fh * 0.66, 1, fh * 0.05, 0x6fe08a, 1);
  card->addChild(strip);
  parent->addChild(card);
  auto frames = std::make_shared<int>(0);
  auto id = std::make_shared<ListenerId>(0);
  *id = stage().onFrame([=]() {
    ++*frames;
    strip->box.w = std::max(1.0, fw * 0.4 * *frames / PreGameAdFrames);
    if (*frames < PreGameAdFrames) return;
    stage().offFrame(*id);
    card->removeFromParent();
    finish();
  });
}

Interstitial::Interstitial(std::string unitId)
    : unitId_(std::move(unitId)), alive_(std::make_shared<bool>(true)) {}

Interstitial::~Interstitial() {
  *alive_ = false;
  if (showing_) --cardsUp;
  if (card_) card_->removeFromParent();
}

void Interstitial::setListener(Listener l) { listener_ = std::move(l); }

void Interstitial::report(const std::string& type, const std::string& data) {
  std::weak_ptr<bool> alive = alive_;
  nextFrame([this, alive, type, data]() {
    auto a = alive.lock();
    if (!a || !*a) return;
    trace("interstitial", {{"type", jsonString(type)}, {"data", jsonString(data)}});
    // A copy: the listener may unsubscribe itself.
    Listener l = listener_;
    if (l) l(type, data);
  });
}

// Without --ads stand-in the desktop service has no network to talk to.
static bool noNetwork() { return !options().standInAds && !options().noAds; }

void Interstitial::initialise() {
  if (noNetwork()) {
    report(InitFailed, "no advertisement network on the desktop");
    return;
  }
  report(Initialised, unitId_);
}

void Interstitial::cache() {
  if (options().noAds) {
    report(CacheFailed, "advertisements are off");
    return;
  }
  if (noNetwork()) {
    report(CacheFailed, "not initialised");
    return;
  }
  cached_ = true;
  report(Cached, unitId_);
}

void Interstitial::show() {
  if (showing_) {
    report(ShowFailed, "already showing");
    return;
  }
  if (!cached_) {
    report(ShowFailed, "nothing cached");
    return;
  }
  cached_ = false;
  showing_ = true;
  card_ = makeCard(0x281018, 0xdb6f2a);
  // A close mark in the top right corner; the whole card takes the tap.
  double fw = stage().frameWidth;
  auto cross = std::make_shared<Node>();
  cross->x = fw - 50;
  cross->y = 50;
  for (double r : {45.0, -45.0}) {
    auto bar = Shape::rect(-20, -4, 40, 8, 0xffffff, 1);
    auto holder = std::make_shared<Node>();
    holder->rotation = r;
    holder->addChild(bar);
    cross->addChild(holder);
  }
  card_->addChild(cross);
  card_->on(ev::Click, [this](Event& e) {
    e.stopPropagation();
    close();
  });
  stage().addChild(card_);
  report(Opened, unitId_);
  report(Shown, unitId_);
  activation(false);
  ++cardsUp;
}

void Interstitial::close() {
  if (!showing_) return;
  showing_ = false;
  // Safe inside the card's own click: delivery holds the card alive.
  auto card = card_;
  card_.reset();
  if (card) card->removeFromParent();
  report(Closed, unitId_);
  --cardsUp;
  activation(true);
}

bool Interstitial::showing() const { return showing_; }

}  // namespace pf
