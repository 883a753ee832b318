/*
 * Turns a request for scores into an HTTP path, then the answer's JSON into a Board for the
 * caller's callback. The fetch methods start a request and keep its id with a closure in pending_.
 * poll() collects what has landed and runs those closures, so no callback runs unless poll() is
 * called. Board answers go through parseBoard, which reads the body into a Value tree with Reader
 * and copies out checked fields; a replay's body is handed on unparsed. Failures reach the caller
 * as a Board that is not ok, or as nullopt.
 */
#include "core/BoardClient.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

namespace mv {

namespace {

constexpr const char* kOffline = "The world boards are offline.";

// Just enough JSON for the boards' answers: objects, arrays, strings,
// numbers kept as their text, true, false and null. Anything else fails.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  std::string text;  // a string's value, a number's digits
  std::vector<Value> items;
  std::map<std::string, Value> fields;
  // Null when the key is absent, and also on a value that is no object, since its fields stay
  // empty.
  const Value* field(const std::string& k) const {
    auto it = fields.find(k);
    return it == fields.end() ? nullptr : &it->second;
  }
};

// A recursive-descent parser with i_ as its one cursor. A false from value() or string() ends the
// parse: i_ stays where it stopped and nothing rewinds it.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  bool document(Value* v) {
    if (!value(v, 0)) return false;
    // Only white space may follow the value, so "{} x" is refused.
    space();
    return i_ == s_.size();
  }

 private:
  static constexpr int kDepth = 16;
  void space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool word(const char* w) {
    const std::string_view sv(w);
    // compare clips to the text that is left, so a cut-off "tru" is a mismatch. It needs i_ within
    // the text, which value() has checked.
    if (s_.compare(i_, sv.size(), sv) != 0) return false;
    i_ += sv.size();
    return true;
  }
  bool string(std::string* out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    ++i_;
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // The cast keeps UTF-8 bytes from 0x80 up from counting as negative where char is signed;
      // without it they would be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        const char e = s_[i_++];
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          case 'u': {
            if (i_ + 4 > s_.size()) return false;
            const unsigned long cp = std::strtoul(s_.substr(i_, 4).c_str(), nullptr, 16);
            i_ += 4;
            // Names are shown, not kept: a character outside the first plane shows as '?'.
            if (cp < 0x80) {
              *out += static_cast<char>(cp);
            } else if (cp < 0x800) {
              *out += static_cast<char>(0xC0 | (cp >> 6));
              *out += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp >= 0xD800 && cp < 0xE000) {
              *out += '?';
            } else {
              *out += static_cast<char>(0xE0 | (cp >> 12));
              *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
              *out += static_cast<char>(0x80 | (cp & 0x3F));
            }
            // The bytes are already in *out, so this skips the append of c below the switch.
            continue;
          }
          // A quote, backslash or slash stands for itself.
          default:
            c = e;
        }
      }
      *out += c;
    }
    if (i_ >= s_.size()) return false;
    ++i_;
    return true;
  }
  bool value(Value* v, int depth) {
    // Bounds the recursion: the outermost value has depth 0, and one at depth 17 fails the whole
    // document instead of using up the stack.
    if (depth > kDepth) return false;
    space();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '"') {
      v->kind = Value::String;
      return string(&v->text);
    }
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      v->kind = object ? Value::Object : Value::Array;
      ++i_;
      space();
      // Empty containers end here because the loop demands an item first; that is also why "[1,]"
      // fails.
      if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) return ++i_, true;
      for (;;) {
        Value item;
        if (object) {
          space();
          std::string key;
          if (!string(&key)) return false;
          space();
          if (i_ >= s_.size() || s_[i_++] != ':') return false;
          if (!value(&item, depth + 1)) return false;
          // A repeated key keeps its last value.
          v->fields[key] = std::move(item);
        } else {
          if (!value(&item, depth + 1)) return false;
          v->items.push_back(std::move(item));
        }
        space();
        if (i_ >= s_.size()) return false;
        const char d = s_[i_++];
        if (d == (object ? '}' : ']')) return true;
        if (d != ',') return false;
      }
    }
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      v->kind = Value::Number;
      const size_t from = i_++;
      // Takes a loose run of number characters; integer() judges later whether they form a whole
      // number.
      while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                                s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
        ++i_;
      v->text = s_.substr(from, i_ - from);
      return true;
    }
    if (word("true") || word("false")) {
      v->kind = Value::Bool;
      return true;
    }
    return word("null");
  }
  // Held by reference: the text must outlive the Reader.
  const std::string& s_;
  size_t i_ = 0;
};

// A whole number that fits; false for anything else.
bool integer(const Value* v, std::int64_t* out) {
  if (!v || v->kind != Value::Number || v->text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(v->text.c_str(), &end, 10);
  // errno catches a number beyond 64 bits, *end one with something left over: "12.5" stops at the
  // point and is refused.
  if (errno || *end) return false;
  *out = n;
  return true;
}

// Fills *r only once the required fields have passed; a missing date becomes empty. The upper
// bound on rank keeps the cast to int exact.
bool row(const Value& v, BoardRow* r) {
  if (v.kind != Value::Object) return false;
  std::int64_t rank, score, run;
  const Value* name = v.field("name");
  const Value* date = v.field("date");
  if (!integer(v.field("rank"), &rank) || !integer(v.field("score"), &score) ||
      !integer(v.field("run"), &run) || !name || name->kind != Value::String || rank < 1 || rank > 1000000000)
    return false;
  r->rank = static_cast<int>(rank);
  r->name = name->text;
  r->score = score;
  r->run = run;
  r->date = date && date->kind == Value::String ? date->text : "";
  return true;
}

}  // namespace

BoardClient::BoardClient(std::string server) : http_(std::move(server)) {}

Board BoardClient::parseBoard(int status, const std::string& body) {
  Board b;
  if (status == 0) {
    b.error = kOffline;
    return b;
  }
  Value doc;
  // Points into doc, so doc has to live as long as list is read.
  const Value* list = nullptr;
  if (status == 200 && Reader(body).document(&doc) && doc.kind == Value::Object) list = doc.field("entries");
  if (!list || list->kind != Value::Array) {
    b.error = "The world boards cannot be read just now.";
    return b;
  }
  for (const Value& item : list->items) {
    BoardRow r;
    if (!row(item, &r)) {
      b.error = "The world boards cannot be read just now.";
      return b;
    }
    // Rows past topCount are dropped but still checked, so a malformed eleventh row fails the
    // board too.
    if (b.entries.size() < static_cast<size_t>(topCount)) b.entries.push_back(std::move(r));
  }
  if (const Value* you = doc.field("you"); you && you->kind == Value::Object) {
    BoardRow r;
    // A malformed row here leaves you empty without failing the board.
    if (row(*you, &r)) b.you = std::move(r);
  }
  std::int64_t n;
  if (integer(doc.field("level"), &n)) b.level = static_cast<int>(n);
  // A missing or negative seed leaves the default 0.
  if (integer(doc.field("seed"), &n) && n >= 0) b.seed = static_cast<std::uint64_t>(n);
  b.ok = true;
  return b;
}

void BoardClient::fetchBoard(const std::string& path, std::function<void(const Board&)> done) {
  const int id = http_.start(path);
  pending_.push_back(
      {id, [done = std::move(done)](const HttpFetch::Answer& a) { done(parseBoard(a.status, a.body)); }});
}

void BoardClient::fetchLevel(int level, const std::string& difficulty, const std::string& player,
                             std::function<void(const Board&)> done) {
  // Level 9 on "hard" with no player gives "/api/v1/boards/level/9/hard?limit=10".
  std::string path = "/api/v1/boards/level/" + std::to_string(level) + "/" + urlEncoded(difficulty) +
                     "?limit=" + std::to_string(topCount);
  if (!player.empty()) path += "&player=" + urlEncoded(player);
  fetchBoard(path, std::move(done));
}

void BoardClient::fetchDaily(const std::string& date, const std::string& player,
                             std::function<void(const Board&)> done) {
  std::string path = "/api/v1/boards/daily/" + urlEncoded(date) + "?limit=" + std::to_string(topCount);
  if (!player.empty()) path += "&player=" + urlEncoded(player);
  fetchBoard(path, std::move(done));
}

void BoardClient::fetchReplay(std::int64_t run, std::function<void(std::optional<std::string>)> done) {
  const int id = http_.start("/api/v1/runs/" + std::to_string(run) + "/replay");
  pending_.push_back({id, [done = std::move(done)](const HttpFetch::Answer& a) {
                        done(a.status == 200 ? std::optional<std::string>(a.body) : std::nullopt);
                      }});
}

void BoardClient::poll() {
  // A callback may ask anew (or cancel): take the finished ones out first.
  std::vector<std::pair<std::function<void(const HttpFetch::Answer&)>, HttpFetch::Answer>> ready;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (auto a = http_.take(it->id)) {
      ready.emplace_back(std::move(it->done), std::move(*a));
      // erase yields the next element, so the iterator advances by hand only when nothing was
      // taken.
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  // Runs from the local list, so a cancel() inside one callback does not hold back the others of
  // this round.
  for (auto& [done, answer] : ready) done(answer);
}

void BoardClient::cancel() {
  // Their answers still come: they are dropped as they land.
  for (const Pending& p : pending_) http_.forget(p.id);
  // waiting() is false from here on, even while dropped answers are still under way.
  pending_.clear();
}

}  // namespace mv
