// The desktop's requests: one worker thread sends them in turn with
// cpp-httplib, under short timeouts, so a slow or silent server costs the
// player a wait on a board and never a frame.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/HttpFetch.h"
#include "core/HttpSend.h"

namespace mv {

// The worker and the callers share queue, answers, forgotten and quit, and touch them only under
// mutex. A request's id passes from queue to answers, or is struck from forgotten when nobody
// wants the reply.
struct HttpFetch::Impl {
  struct Request {
    int id;
    std::string path;
    std::optional<std::string> body;
  };
  explicit Impl(const std::string& s) : server(s), sender(s) {}
  std::string server;
  HttpSend sender;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Request> queue;
  std::map<int, Answer> answers;
  std::set<int> forgotten;  // answered into nowhere
  bool quit = false;
  int nextId = 1;
  std::thread worker;

  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return quit || !queue.empty(); });
      if (quit) return;
      Request r = std::move(queue.front());
      queue.pop_front();
      // Unlocked for the whole request, which may take seconds: start(), take() and forget() need
      // the same mutex and would hold up a frame.
      lock.unlock();
      Answer a = send(r);
      lock.lock();
      if (!forgotten.erase(r.id)) answers[r.id] = std::move(a);
    }
  }

  Answer send(const Request& r) { return sender.send(r.path, r.body ? &*r.body : nullptr, 8); }
};

HttpFetch::HttpFetch(std::string server) : impl_(std::make_unique<Impl>(server)) {
  // Started here, not in Impl's constructor, so that every member the thread uses already exists.
  impl_->worker = std::thread([this] { impl_->work(); });
}

HttpFetch::~HttpFetch() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->quit = true;
  }
  // With quit already set, the worker finds it after the cut request returns and leaves the rest
  // of the queue unsent. Without stop() the join could last until the timeouts run out.
  impl_->sender.stop();
  impl_->wake.notify_all();
  impl_->worker.join();
}

int HttpFetch::start(const std::string& path, const std::string* postBody) {
  std::lock_guard lock(impl_->mutex);
  const int id = impl_->nextId++;
  if (impl_->server.empty()) {
    impl_->answers[id] = Answer{};
    return id;
  }
  impl_->queue.push_back({id, path, postBody ? std::optional<std::string>(*postBody) : std::nullopt});
  impl_->wake.notify_all();
  return id;
}

void HttpFetch::forget(int id) {
  std::lock_guard lock(impl_->mutex);
  // A reply not here yet is marked instead, and work() discards it on arrival.
  if (!impl_->answers.erase(id)) impl_->forgotten.insert(id);
}

std::optional<HttpFetch::Answer> HttpFetch::take(int id) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->answers.find(id);
  if (it == impl_->answers.end()) return std::nullopt;
  Answer a = std::move(it->second);
  impl_->answers.erase(it);
  return a;
}

}  // namespace mv
