#include "core/ScoreClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/HttpFetch.h"
#include "core/PlayerSettings.h"
#include "platform/FileRead.h"
#include "platform/Log.h"
#include "platform/Options.h"
#include "platform/Settings.h"

namespace mv {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> outboxFiles(const std::string& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".replay") files.push_back(it->path());
  // Names begin with the time they were queued: oldest first.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string ScoreClient::serverSetting() { return HttpFetch::serverSetting(); }

std::string ScoreClient::playerSetting() { return PlayerSettings::playerName(); }

ScoreClient::ScoreClient(Config c) : config_(std::move(c)), sender_(config_.server) {
  worker_ = std::thread([this] { work(); });
}

ScoreClient::~ScoreClient() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  sender_.stop();
  wake_.notify_all();
  worker_.join();
}

void ScoreClient::submitRun(const std::string& replay) {
  {
    std::lock_guard lock(mutex_);
    inHand_.push_back(replay);
    submitted_ = true;
  }
  wake_.notify_all();
}

void ScoreClient::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!inHand_.empty()) {
      std::string run = std::move(inHand_.front());
      inHand_.pop_front();
      lock.unlock();
      keep(run);
      lock.lock();
    }
    if (quit_) return;
    lock.unlock();
    sendOutbox();
    lock.lock();
    // A new run or the next try, whichever comes first.
    wake_.wait_for(lock, std::chrono::seconds(config_.retrySeconds),
                   [this] { return quit_ || retryNow_ || !inHand_.empty(); });
  }
}

void ScoreClient::keep(const std::string& replay) {
  std::error_code ec;
  fs::create_directories(config_.outbox, ec);
  if (ec) return;
  std::vector<fs::path> files = outboxFiles(config_.outbox);
  for (size_t i = 0; i + outboxLimit <= files.size(); ++i) fs::remove(files[i], ec);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  char name[64];
  std::snprintf(name, sizeof name, "run-%014lld-%04u", static_cast<long long>(now), serial_++ % 10000);
  const fs::path part = fs::path(config_.outbox) / (std::string(name) + ".part");
  {
    std::ofstream out(part, std::ios::binary);
    out << replay;
    if (!out.flush()) {
      out.close();
      fs::remove(part, ec);
      return;
    }
  }
  // Whole files only: a run half written is never sent.
  fs::rename(part, fs::path(config_.outbox) / (std::string(name) + ".replay"), ec);
}

bool ScoreClient::waitsForName() {
  std::lock_guard lock(mutex_);
  return submitted_ && config_.player.empty();
}

void ScoreClient::setPlayer(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    config_.player = name;
    retryNow_ = true;
  }
  wake_.notify_all();
}

void ScoreClient::sendOutbox() {
  std::string player;
  {
    std::lock_guard lock(mutex_);
    player = config_.player;
    retryNow_ = false;
  }
  if (config_.server.empty() || player.empty()) return;
  for (const fs::path& file : outboxFiles(config_.outbox)) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
    }
    // Through the checked reader: the folder is outside the game's hands
    // between sessions, and a run is a replay file like any other.
    std::string text, why;
    const pf::ReadStatus st = pf::readFile(file.string(), pf::FileKind::Replay, &text, &why);
    if (st == pf::ReadStatus::Absent) continue;
    if (st == pf::ReadStatus::Refused) {
      // It would be refused on every try, and it holds a place in the outbox.
      pf::log("Score outbox: " + why + "; the run is dropped");
      std::error_code ec;
      fs::remove(file, ec);
      continue;
    }
    bool reached = false;
    if (send(text, player, &reached)) {
      std::error_code ec;
      fs::remove(file, ec);
    }
    if (!reached) return;  // the server is away: try again later
  }
}

bool ScoreClient::send(const std::string& replay, const std::string& player, bool* reached) {
  const HttpFetch::Answer res = sender_.send("/api/v1/runs?name=" + urlEncoded(player), &replay, 10);
  if (res.status == 0) return false;
  *reached = true;
  // 202 taken, 200 already known (a duplicate counts as sent); any other
  // answer in the 400s will not change on a second try, so the run goes too.
  // A busy server (429, the 500s) sees it again later.
  const int s = res.status;
  if (s == 200 || s == 202) return true;
  if (s >= 400 && s < 500 && s != 408 && s != 429) return true;
  *reached = s < 500;
  return false;
}

}  // namespace mv
