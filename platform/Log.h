// The development log: one line per message on stderr, and in the --log file.
#pragma once

#include <string>

namespace pf {

void log(const std::string& line);
// Also writes every line to this file (appending); empty closes it.
void setLogFile(const std::string& path);
// Lines logged so far are also kept here for tests (bounded).
const std::string& logHistory();
void clearLogHistory();

}  // namespace pf
