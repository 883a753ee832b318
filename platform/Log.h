// The development log: one line per message on stderr, and in the --log file.
// Any thread may log (pictures are decoded aside): lines never interleave.
#pragma once

#include <string>

namespace pf {

void log(const std::string& line);
// Also writes every line to this file (appending); empty closes it.
void setLogFile(const std::string& path);
// A copy of the lines logged so far, for tests (bounded): another thread may
// be logging while it is read.
std::string logHistory();
void clearLogHistory();

}  // namespace pf
