// The advertisement services. A desktop has no advertisement network: by
// default initialisation fails and nothing is shown. With --ads stand-in,
// offline cards stand in for tests and demonstrations.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pf {

class Node;

// Stand-in: a full-screen card shown for about two seconds without a skip,
// then onComplete runs exactly once. By default and with --no-ads it
// completes on the next frame without a card.
void showPreGameAd(Node* surface, const std::string& gameId, std::function<void()> onComplete);

// While held (a replay plays) the shell asks for no interstitial.
void holdAdvertisements(bool held);
bool advertisementsHeld();
// An interstitial card is up: input then goes to the card, not the game.
bool advertisementShowing();

// Interstitial advertisement: reports its nine events by name, shows a
// full-screen card that closes on a tap; the app is deactivated while it is up.
class Interstitial {
 public:
  // Event names sent to the listener.
  static constexpr const char* Initialised = "initialised";
  static constexpr const char* InitFailed = "initialisationFailed";
  static constexpr const char* Shown = "interstitialShown";
  static constexpr const char* ShowFailed = "showingFailed";
  static constexpr const char* Cached = "interstitialCached";
  static constexpr const char* CacheFailed = "cachingFailed";
  static constexpr const char* LeftApp = "userLeftApp";
  static constexpr const char* Opened = "interstitialOpened";
  static constexpr const char* Closed = "interstitialClosed";

  using Listener = std::function<void(const std::string& type, const std::string& data)>;
  explicit Interstitial(std::string unitId);
  ~Interstitial();
  Interstitial(const Interstitial&) = delete;
  Interstitial& operator=(const Interstitial&) = delete;
  void setListener(Listener l);  // empty: unsubscribe
  void initialise();
  void cache();  // fetches; reports Cached (or CacheFailed with --no-ads)
  void show();   // shows the card; reports Opened/Shown, then Closed on a tap
  bool showing() const;
  // Closes the card as a tap on it would (tests).
  void close();
  const std::string& unitId() const { return unitId_; }

 private:
  // Reports arrive on a later frame, as they would from a real service.
  void report(const std::string& type, const std::string& data);
  std::string unitId_;
  Listener listener_;
  bool showing_ = false;
  bool cached_ = false;
  std::shared_ptr<Node> card_;
  std::shared_ptr<bool> alive_;
};

}  // namespace pf
