// Requests to the score server that never hold up a frame: start() hands a
// request over and returns at once, and the frame loop picks the answer up
// with take() once it has come. The desktop sends from a worker thread, the
// browser with the page's own fetch; a build without either answers every
// request at once as unreachable.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mv {

class HttpFetch {
 public:
  struct Answer {
    int status = 0;  // 0: the server was not reached
    std::string body;
  };
  // The server's address, as --server or settings.cfg name it on the desktop
  // ("http://HOST:PORT"); the browser asks its page's own origin.
  static std::string serverSetting();
  // True when there is a server to ask.
  static bool hasServer();

  explicit HttpFetch(std::string server);
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  // Starts a GET (or a POST with body) of path ("/api/v1/..."); the id names its answer.
  int start(const std::string& path, const std::string* postBody = nullptr);
  // The answer to request id once it has come; nullopt while it is under way.
  std::optional<Answer> take(int id);
  // The answer to request id will not be taken: dropped when it comes.
  void forget(int id);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A query parameter's value, escaped for a URL.
std::string urlEncoded(const std::string& s);

}  // namespace mv
