// The local key-value store. On disk it is a small text file:
//
//   MVSTORE 1 <entries> <body bytes> <crc32 of the body, 8 hex digits>
//   <type> <key> <value>            one line per entry, sorted by key
//
// types: i integer, r real, b boolean, s text, a array of reals (count, then
// the values). Keys and texts are %XX-escaped outside printable ASCII (and
// for '%' and space); an empty one is a lone '%'. The header's length and
// checksum make any truncation or stray bytes show, so a damaged file is
// never half-read.
#include "platform/Store.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Settings.h"
#include "platform/Options.h"
#include "platform/Trace.h"
#include "platform/Persist.h"

namespace pf {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMagic = "MVSTORE";
constexpr int kVersion = 1;

std::uint32_t crc32(const std::string& s) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) c = table[(c ^ ch) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void appendEscaped(std::string& out, const std::string& s) {
  if (s.empty()) {
    out += '%';
    return;
  }
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescape(std::string_view tok, std::string& out) {
  out.clear();
  if (tok == "%") return true;
  if (tok.empty()) return false;
  for (size_t i = 0; i < tok.size(); ++i) {
    const char c = tok[i];
    if (c != '%') {
      if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
      out += c;
      continue;
    }
    if (i + 2 >= tok.size()) return false;
    const int hi = hexDigit(tok[i + 1]);
    const int lo = hexDigit(tok[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

void appendReal(std::string& out, double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <typename T>
bool parseNumber(std::string_view tok, T& v) {
  if (tok.empty()) return false;
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  return r.ec == std::errc() && r.ptr == tok.data() + tok.size();
}

// Splits a line at single spaces; false on an empty token (two spaces, or a
// space at either end), which an intact file never has.
bool splitTokens(std::string_view line, std::vector<std::string_view>& toks) {
  toks.clear();
  size_t start = 0;
  while (true) {
    const size_t sp = line.find(' ', start);
    const std::string_view tok = line.substr(start, sp == std::string_view::npos ? sp : sp - start);
    if (tok.empty()) return false;
    toks.push_back(tok);
    if (sp == std::string_view::npos) return true;
    start = sp + 1;
  }
}

JsonRaw toJson(const StoreValue& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) return jsonInt(*i);
  if (auto* d = std::get_if<double>(&v)) return jsonNumber(*d);
  if (auto* b = std::get_if<bool>(&v)) return jsonBool(*b);
  if (auto* s = std::get_if<std::string>(&v)) return jsonString(*s);
  std::vector<JsonRaw> items;
  for (double d : std::get<std::vector<double>>(v)) items.push_back(jsonNumber(d));
  return jsonArray(items);
}

bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Moves an unreadable store file out of the way under the first free
// "<file>.bad-<n>" name, so the player's old data is not overwritten.
void keepAside(const std::string& path, const std::string& why) {
  std::error_code ec;
  for (int n = 1; n < 10000; ++n) {
    const std::string bad = path + ".bad-" + std::to_string(n);
    if (fs::exists(bad, ec)) continue;
    fs::rename(path, bad, ec);
    if (ec) {
      log("Store: " + path + " is unreadable (" + why + ") and could not be moved aside: " + ec.message() +
          "; starting empty");
    } else {
      log("Store: " + path + " is unreadable (" + why + "); kept as " + bad + ", starting empty");
    }
    return;
  }
  log("Store: " + path + " is unreadable (" + why + "); starting empty");
}

}  // namespace

std::unique_ptr<Store> Store::open(const std::string& name) { return openIn(storeDirectory(), name); }

std::unique_ptr<Store> Store::openIn(const std::string& dir, const std::string& name) {
  auto store = std::unique_ptr<Store>(new Store());
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) log("Store: cannot create " + dir + ": " + ec.message());
  store->path_ = (fs::path(dir) / (name + ".store")).string();

  if (!fs::exists(store->path_, ec)) return store;
  std::string text;
  if (!readWhole(store->path_, text)) {
    keepAside(store->path_, std::string("read error: ") + std::strerror(errno));
  } else if (!decode(text, store->values_)) {
    store->values_.clear();
    keepAside(store->path_, "damaged content");
  }
  return store;
}

bool Store::has(const std::string& key) const { return values_.count(key) != 0; }

std::optional<StoreValue> Store::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int64_t> Store::getInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return *i;
  return std::nullopt;
}

std::optional<double> Store::getNumber(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* d = std::get_if<double>(&it->second)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> Store::getBool(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* b = std::get_if<bool>(&it->second)) return *b;
  return std::nullopt;
}

std::optional<std::string> Store::getString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::optional<std::vector<double>> Store::getArray(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* a = std::get_if<std::vector<double>>(&it->second)) return *a;
  return std::nullopt;
}

void Store::set(const std::string& key, StoreValue v) { values_[key] = std::move(v); }

void Store::remove(const std::string& key) { values_.erase(key); }

bool Store::flush() {
  if (path_.empty()) {
    log("Store: flush without a file");
    return false;
  }
  const std::string text = encode(values_);
  const std::string tmp = path_ + ".tmp";
  auto fail = [&](const std::string& what) {
    log("Store: flush of " + path_ + " failed: " + what + ": " + std::strerror(errno));
    return false;
  };

  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create " + tmp);
  if (!writeAll(fd, text)) {
    ::close(fd);
    return fail("cannot write " + tmp);
  }
  if (::fsync(fd) != 0) {
    ::close(fd);
    return fail("cannot sync " + tmp);
  }
  if (::close(fd) != 0) return fail("cannot close " + tmp);
  // The rename is the moment the new content replaces the old in one step.
  if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail("cannot rename " + tmp);
  // Make the rename itself durable; a failure here loses nothing already on disk.
  const std::string dir = fs::path(path_).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }

  std::vector<std::pair<std::string, JsonRaw>> fields;
  fields.reserve(values_.size());
  for (const auto& [k, v] : values_) fields.emplace_back(k, toJson(v));
  trace("flush", fields);
  persistStoreFolder();
  return true;
}

std::string Store::encode(const std::map<std::string, StoreValue>& values) {
  std::string body;
  for (const auto& [key, v] : values) {
    struct Visitor {
      std::string& out;
      void operator()(std::int64_t i) const {
        out += "i ";
        out += std::to_string(i);
      }
      void operator()(double d) const {
        out += "r ";
        appendReal(out, d);
      }
      void operator()(bool b) const { out += b ? "b true" : "b false"; }
      void operator()(const std::string& s) const {
        out += "s ";
        appendEscaped(out, s);
      }
      void operator()(const std::vector<double>& a) const {
        out += "a ";
        out += std::to_string(a.size());
        for (double d : a) {
          out += ' ';
          appendReal(out, d);
        }
      }
    };
    // Type first, then the key, then the value: the type tells how many
    // tokens follow.
    std::string value;
    std::visit(Visitor{value}, v);
    body += value.substr(0, 1);
    body += ' ';
    appendEscaped(body, key);
    body += value.substr(1);
    body += '\n';
  }
  char header[80];
  std::snprintf(header, sizeof header, "%s %d %zu %zu %08X\n", kMagic, kVersion, values.size(), body.size(),
                static_cast<unsigned>(crc32(body)));
  return header + body;
}

bool Store::decode(const std::string& text, std::map<std::string, StoreValue>& out) {
  out.clear();
  const size_t eol = text.find('\n');
  if (eol == std::string::npos) return false;
  std::vector<std::string_view> toks;
  if (!splitTokens(std::string_view(text).substr(0, eol), toks) || toks.size() != 5) return false;
  int version = 0;
  size_t entries = 0, length = 0;
  std::uint32_t crc = 0;
  if (toks[0] != kMagic || !parseNumber(toks[1], version) || version != kVersion ||
      !parseNumber(toks[2], entries) || !parseNumber(toks[3], length) || toks[4].size() != 8) {
    return false;
  }
  if (std::from_chars(toks[4].data(), toks[4].data() + 8, crc, 16).ptr != toks[4].data() + 8) return false;
  const std::string body = text.substr(eol + 1);
  if (body.size() != length || crc32(body) != crc) return false;

  std::map<std::string, StoreValue> values;
  std::string_view rest(body);
  std::string key;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (!splitTokens(line, toks) || toks.size() < 3 || toks[0].size() != 1) return false;
    if (!unescape(toks[1], key) || values.count(key)) return false;
    const char type = toks[0][0];
    StoreValue v;
    if (type == 'i') {
      std::int64_t i = 0;
      if (toks.size() != 3 || !parseNumber(toks[2], i)) return false;
      v = i;
    } else if (type == 'r') {
      double d = 0;
      if (toks.size() != 3 || !parseNumber(toks[2], d)) return false;
      v = d;
    } else if (type == 'b') {
      if (toks.size() != 3 || (toks[2] != "true" && toks[2] != "false")) return false;
      v = toks[2] == "true";
    } else if (type == 's') {
      std::string s;
      if (toks.size() != 3 || !unescape(toks[2], s)) return false;
      v = std::move(s);
    } else if (type == 'a') {
      size_t n = 0;
      if (!parseNumber(toks[2], n) || toks.size() != 3 + n) return false;
      std::vector<double> a(n);
      for (size_t k = 0; k < n; ++k) {
        if (!parseNumber(toks[3 + k], a[k])) return false;
      }
      v = std::move(a);
    } else {
      return false;
    }
    values.emplace(key, std::move(v));
  }
  if (values.size() != entries) return false;
  out = std::move(values);
  return true;
}

}  // namespace pf
