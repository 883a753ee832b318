// Windows parts of the app: the process's memory, the check of the game
// module before it is loaded, and the command prompt's console.
#pragma once

#include <string>

namespace pf::win {

// The working set (the resident memory) in kilobytes; 0 when unknown.
long residentMemoryKB();

// Checks that path is a whole 64-bit DLL for this program before LoadLibrary
// maps it, so that a damaged or cut-short module gives a log line, not a
// system error box. False with why otherwise.
bool checkModuleFile(const std::string& path, std::string& why);

// A GUI program starts without a console: started from a command prompt, it
// writes --help, --version and the log to that prompt. Output redirected to a
// file or a pipe stays there.
void attachParentConsole();

}  // namespace pf::win
