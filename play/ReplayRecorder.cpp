#include "play/ReplayRecorder.h"

#include <cmath>
#include <utility>

#include "core/DeviceProfile.h"
#include "platform/Ads.h"
#include "platform/Alert.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Trace.h"
#include "ui/SaveNotice.h"

namespace mv {

namespace {
// The version number of this game, as a replay file names it.
std::string versionNumber() {
  const std::string v = pf::VersionText;
  const size_t sp = v.rfind(' ');
  return sp == std::string::npos ? v : v.substr(sp + 1);
}
}  // namespace

void ReplayRecorder::begin(const Start& s, bool record) {
  on_ = record;
  levelBase_ = pf::clock().frame();
  if (!on_) return;
  file_ = Replay{};
  file_.version = versionNumber();
  file_.level = s.level;
  file_.profileW = static_cast<int>(std::lround(DeviceProfile::gameWidth));
  file_.profileH = static_cast<int>(std::lround(DeviceProfile::gameHeight));
  file_.seed = s.seed;
  file_.startTotal = s.startTotal;
  file_.waitColor = s.waitColor;
  file_.aim = s.aim;
  file_.turn = s.turn;
  file_.stickX = s.stickX;
  file_.stickY = s.stickY;
  file_.difficulty = s.difficulty;
}

void ReplayRecorder::record(const pf::ScriptEvent& e) {
  if (!on_) return;
  using K = pf::ScriptEvent::Kind;
  // A resize changes nothing in a logic step; the device's back key belongs
  // to the shell's quit question, never to the game.
  if (e.kind == K::Resize || e.kind == K::KeyBack) return;
  // Presses and keys on an advertisement card or the exit dialog never reach the game.
  if ((pf::advertisementShowing() || pf::alertShowing()) && e.kind != K::Activate && e.kind != K::Deactivate)
    return;
  pf::ScriptEvent r = e;
  // Delivered at the start of a step, before the clock moves: step n of the
  // level is the clock's frame levelBase_ + n.
  r.frame = pf::clock().frame() + 1 - levelBase_;
  if (r.frame > Replay::kMaxFrames) {
    // Longer than a replay may be: this level saves none.
    pf::log("Replay of level " + std::to_string(file_.level) + ": over " +
            std::to_string(Replay::kMaxFrames) + " frames, no replay is kept");
    on_ = false;
    return;
  }
  // Of several moves in a row within one step only the last one counts: a
  // move only turns the shooter toward the pointer. This keeps a mouse's
  // stream of motion small.
  auto& ev = file_.events;
  if (r.kind == K::Move && !ev.empty() && ev.back().kind == K::Move && ev.back().frame == r.frame) {
    ev.back() = std::move(r);
    return;
  }
  ev.push_back(std::move(r));
}

std::optional<Replay> ReplayRecorder::finish(int score) {
  if (!on_) return std::nullopt;
  on_ = false;
  file_.frames = pf::clock().frame() - levelBase_;
  file_.score = score;
  if (file_.frames > Replay::kMaxFrames) {
    pf::log("Replay of level " + std::to_string(file_.level) + " not saved: " + std::to_string(file_.frames) +
            " frames, more than a replay holds (" + std::to_string(Replay::kMaxFrames) + ")");
    return std::nullopt;
  }
  return file_;
}

void ReplayRecorder::saveBest(int score) {
  const std::optional<Replay> r = finish(score);
  if (!r) return;
  if (!r->save()) {
    SaveNotice::tell();  // a full disk, say: the player learns the run was not kept
    return;
  }
  pf::trace("replaySaved", {{"level", pf::jsonInt(r->level)},
                            {"frames", pf::jsonInt(static_cast<std::int64_t>(r->frames))},
                            {"events", pf::jsonInt(static_cast<std::int64_t>(r->events.size()))},
                            {"score", pf::jsonInt(r->score)}});
}

}  // namespace mv
