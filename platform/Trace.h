// The --trace file: one JSON object per line with "frame" and "event" and
// the event's fields; written as events happen and flushed at exit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pf {

// A JSON value written verbatim (use the helpers to build it).
struct JsonRaw {
  std::string text;
};
JsonRaw jsonString(const std::string& s);
JsonRaw jsonNumber(double v);
JsonRaw jsonInt(std::int64_t v);
JsonRaw jsonBool(bool b);
JsonRaw jsonArray(const std::vector<JsonRaw>& items);
JsonRaw jsonObject(const std::vector<std::pair<std::string, JsonRaw>>& members);

// Opens the trace file (empty path: tracing off).
void setTraceFile(const std::string& path);
bool tracing();
// Writes {"frame": <stage frame>, "event": <name>, ...fields}. No-op when off.
void trace(const std::string& event, const std::vector<std::pair<std::string, JsonRaw>>& fields = {});
void flushTrace();

}  // namespace pf
