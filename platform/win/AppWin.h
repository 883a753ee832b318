// Windows parts of the app: the process's memory and the check of the game
// module before it is loaded.
#pragma once

#include <string>

namespace pf::win {

// The working set (the resident memory) in kilobytes; 0 when unknown.
long residentMemoryKB();

// Checks that path is a whole 64-bit DLL for this program before LoadLibrary
// maps it, so that a damaged or cut-short module gives a log line, not a
// system error box. False with why otherwise.
bool checkModuleFile(const std::string& path, std::string& why);

}  // namespace pf::win
