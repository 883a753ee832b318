// The server's log: one line per event on standard error, each stamped with
// the UTC time, whole lines even when threads write at once.
#pragma once

#include <string>

namespace mv::server {

void log(const std::string& line);
// Now as "YYYY-MM-DDTHH:MM:SSZ".
std::string isoTime(long long unixSeconds);

}  // namespace mv::server
