// The browser's requests: the page's fetch() to its own origin. Answers wait
// on the JavaScript side until the frame loop asks for them, so nothing runs
// in the middle of a frame.
#include <emscripten.h>

#include <cstdlib>

#include "core/HttpFetch.h"

// clang-format off
EM_JS(void, mv_fetch_start, (int id, const char* path, const char* body, int post), {
  var answers = Module.mvFetchAnswers = Module.mvFetchAnswers || {};
  var init = post ? { method: 'POST', body: UTF8ToString(body), headers: { 'Content-Type': 'text/plain' } } : {};
  fetch(UTF8ToString(path), init)
    .then(function (r) { return r.text().then(function (t) { keep(id, { status: r.status, body: t }); }); })
    .catch(function () { keep(id, { status: 0, body: '' }); });
  function keep(id, a) {
    var forgotten = Module.mvFetchForgotten || {};
    if (forgotten[id]) delete forgotten[id];
    else answers[id] = a;
  }
});
EM_JS(char*, mv_fetch_take, (int id, int* status), {
  var answers = Module.mvFetchAnswers || {};
  var a = answers[id];
  if (!a) return 0;
  delete answers[id];
  HEAP32[status >> 2] = a.status;
  return stringToNewUTF8(a.body);
});
EM_JS(void, mv_fetch_forget, (int id), {
  var forgotten = Module.mvFetchForgotten = Module.mvFetchForgotten || {};
  var answers = Module.mvFetchAnswers || {};
  if (answers[id]) delete answers[id];
  else forgotten[id] = true;
});
// clang-format on

namespace mv {

struct HttpFetch::Impl {
  int nextId = 1;
};

HttpFetch::HttpFetch(std::string) : impl_(std::make_unique<Impl>()) {}
HttpFetch::~HttpFetch() = default;

int HttpFetch::start(const std::string& path, const std::string* postBody) {
  const int id = impl_->nextId++;
  mv_fetch_start(id, path.c_str(), postBody ? postBody->c_str() : "", postBody ? 1 : 0);
  return id;
}

void HttpFetch::forget(int id) { mv_fetch_forget(id); }

std::optional<HttpFetch::Answer> HttpFetch::take(int id) {
  int status = 0;
  char* body = mv_fetch_take(id, &status);
  if (!body) return std::nullopt;
  Answer a{status, body};
  std::free(body);
  return a;
}

}  // namespace mv
