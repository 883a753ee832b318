// A build without a network library: every request is answered at once as
// unreachable, so the boards say they are offline.
#include <map>

#include "core/HttpFetch.h"

namespace mv {

struct HttpFetch::Impl {
  int nextId = 1;
  std::map<int, Answer> answers;
};

HttpFetch::HttpFetch(std::string) : impl_(std::make_unique<Impl>()) {}
HttpFetch::~HttpFetch() = default;

int HttpFetch::start(const std::string&, const std::string*) {
  const int id = impl_->nextId++;
  impl_->answers[id] = Answer{};
  return id;
}

void HttpFetch::forget(int id) { impl_->answers.erase(id); }

std::optional<HttpFetch::Answer> HttpFetch::take(int id) {
  auto it = impl_->answers.find(id);
  if (it == impl_->answers.end()) return std::nullopt;
  Answer a = it->second;
  impl_->answers.erase(it);
  return a;
}

}  // namespace mv
