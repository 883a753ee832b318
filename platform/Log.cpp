#include "platform/Log.h"

#include <cstdio>
#include <mutex>

#include "platform/FilePath.h"

namespace pf {

namespace {
// Bounded so that a long run does not grow without end; tests only look at recent lines.
constexpr size_t HistoryLimit = 1 << 20;

struct LogState {
  std::mutex mutex;  // guards the file and the history, and keeps each line whole on stderr
  std::FILE* file = nullptr;
  std::string history;
  ~LogState() {
    if (file) std::fclose(file);
  }
};

LogState& state() {
  // Never destroyed: destructors of other statics may still log.
  static LogState* s = new LogState;
  return *s;
}

// Writes one line; the caller holds the lock.
void write(LogState& s, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  if (s.file) {
    std::fprintf(s.file, "%s\n", line.c_str());
    std::fflush(s.file);
  }
  s.history += line;
  s.history += '\n';
  if (s.history.size() > HistoryLimit) {
    size_t cut = s.history.find('\n', s.history.size() - HistoryLimit / 2);
    s.history.erase(0, cut == std::string::npos ? s.history.size() : cut + 1);
  }
}
}  // namespace

void log(const std::string& line) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  write(s, line);
}

void setLogFile(const std::string& path) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  if (path.empty()) return;
  s.file = openFile(path, "a");
  if (!s.file) write(s, "Cannot open the log file " + path);
}

std::string logHistory() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.history;
}

void clearLogHistory() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.history.clear();
}

}  // namespace pf
