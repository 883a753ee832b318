// One HTTP request at a time to the score server, sent from a worker thread
// under short timeouts; stop() from any other thread cuts the one under way
// short and refuses the rest, so that a game ending never waits on the network.
#pragma once

#include <mutex>
#include <string>

#include "core/HttpFetch.h"

namespace httplib {
class Client;
}

namespace mv {

class HttpSend {
 public:
  explicit HttpSend(std::string server);
  // A GET, or a POST of postBody as text; status 0 when the server was not
  // reached (or stop() came first).
  HttpFetch::Answer send(const std::string& path, const std::string* postBody, int readSeconds);
  void stop();

 private:
  std::string server_;
  std::mutex mutex_;
  httplib::Client* sending_ = nullptr;
  bool stopped_ = false;
};

}  // namespace mv
