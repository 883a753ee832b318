/*
 * Writes trace events as lines of JSON. setTraceFile opens or closes the one FILE that the process
 * shares, and while none is open trace returns at once. The json helpers turn values into JsonRaw
 * text; jsonArray and jsonObject join such text unchecked, so what goes in must already be valid
 * JSON. trace puts frame and event ahead of the caller's fields, lets jsonObject build the line
 * and writes it out.
 */
#include "platform/Trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Display.h"
#include "platform/FilePath.h"
#include "platform/Log.h"

namespace pf {

namespace {
struct TraceState {
  std::FILE* file = nullptr;
  ~TraceState() {
    if (file) std::fclose(file);
  }
};

TraceState& state() {
  // Never destroyed: destructors of other statics may still trace.
  static TraceState* s = new TraceState;
  return *s;
}
}  // namespace

JsonRaw jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return {out};
}

JsonRaw jsonNumber(double v) {
  // JSON has no infinities or NaN.
  if (!std::isfinite(v)) return {"null"};
  char buf[32];
  // to_chars gives the shortest digits that read back as the same double, with a point whatever
  // the locale: 0.1 stays 0.1. It writes no terminator, hence the end taken from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return {std::string(buf, r.ptr)};
}

JsonRaw jsonInt(std::int64_t v) { return {std::to_string(v)}; }

JsonRaw jsonBool(bool b) { return {b ? "true" : "false"}; }

JsonRaw jsonArray(const std::vector<JsonRaw>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i].text;
  }
  return {out + "]"};
}

JsonRaw jsonObject(const std::vector<std::pair<std::string, JsonRaw>>& members) {
  std::string out = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i) out += ',';
    out += jsonString(members[i].first).text + ":" + members[i].second.text;
  }
  return {out + "}"};
}

void setTraceFile(const std::string& path) {
  TraceState& s = state();
  // Closed first, so that an empty path or a failed open leaves tracing off, not on the old file.
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return;
  s.file = openFile(path, "w");
  if (!s.file) log("Cannot open the trace file " + path);
}

bool tracing() { return state().file != nullptr; }

void trace(const std::string& event, const std::vector<std::pair<std::string, JsonRaw>>& fields) {
  TraceState& s = state();
  if (!s.file) return;
  std::vector<std::pair<std::string, JsonRaw>> all;
  all.reserve(fields.size() + 2);
  all.emplace_back("frame", jsonInt(static_cast<std::int64_t>(stage().frameCount())));
  all.emplace_back("event", jsonString(event));
  all.insert(all.end(), fields.begin(), fields.end());
  std::string line = jsonObject(all).text + "\n";
  std::fputs(line.c_str(), s.file);
  // Flushed per line, so a crash keeps everything written before it.
  std::fflush(s.file);
}

void flushTrace() {
  if (state().file) std::fflush(state().file);
}

}  // namespace pf
