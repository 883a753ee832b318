// File names are UTF-8 strings throughout the game. On Linux std::filesystem
// and the C library take them as they are; on Windows a narrow name would be
// read in the system's code page (and "Jösé" would name another folder), so
// names go through these two on their way to a file.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace pf {

// The path named by a UTF-8 string; its .string() is UTF-8 again.
inline std::filesystem::path filePath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

// std::fopen of a UTF-8 name.
inline std::FILE* openFile(const std::string& utf8, const char* mode) {
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(filePath(utf8).c_str(), wideMode.c_str());
#else
  return std::fopen(utf8.c_str(), mode);
#endif
}

}  // namespace pf
