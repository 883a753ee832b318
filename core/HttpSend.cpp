#include "core/HttpSend.h"

#include <httplib.h>

#include <chrono>
#include <csignal>

namespace mv {

HttpSend::HttpSend(std::string server) : server_(std::move(server)) {
  // A server that closes its end mid-request must cost a request, not the
  // game: a write to such a socket raises SIGPIPE, whose default ends the process.
  std::signal(SIGPIPE, SIG_IGN);
}

HttpFetch::Answer HttpSend::send(const std::string& path, const std::string* postBody, int readSeconds) {
  HttpFetch::Answer a;
  httplib::Client client(server_);
  client.set_connection_timeout(std::chrono::seconds(3));
  client.set_read_timeout(std::chrono::seconds(readSeconds));
  client.set_write_timeout(std::chrono::seconds(readSeconds));
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return a;
    sending_ = &client;
  }
  httplib::Result res = postBody ? client.Post(path, *postBody, "text/plain") : client.Get(path);
  {
    std::lock_guard lock(mutex_);
    sending_ = nullptr;
  }
  if (res) {
    a.status = res->status;
    a.body = std::move(res->body);
  }
  return a;
}

void HttpSend::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (sending_) sending_->stop();
}

}  // namespace mv
