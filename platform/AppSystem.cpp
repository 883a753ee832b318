// What the program asks of the system: its folders, its memory, and the code
// module it loads.
#include <SDL.h>
#ifndef _WIN32
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/App.h"
#include "platform/FilePath.h"
#include "platform/Log.h"
#include "platform/ModuleDigest.h"
#include "platform/Options.h"
#ifdef _WIN32
#include "platform/win/AppWin.h"
#endif

#ifdef __EMSCRIPTEN__
// In the page the game module is linked into the program; the shell still
// reaches it through its entry point.
namespace pf {
class Node;
}
extern "C" pf::Node* mv_module_root();
#endif

// The installed data folder relative to the installed program (set by the
// build from the install layout).
#ifndef MV_DATA_FROM_PROGRAM
#define MV_DATA_FROM_PROGRAM "../../share/marble-vortex/"
#endif

namespace pf {

#ifdef _WIN32
long residentMemoryKB() { return win::residentMemoryKB(); }
#else
long residentMemoryKB() {
  // Linux: the second field of /proc/self/statm is the resident set in pages.
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}
#endif

std::string basePath() {
  static std::string path = [] {
    char* p = SDL_GetBasePath();
    if (!p) {
      log(std::string("Cannot find the program's folder: ") + SDL_GetError());
      return std::string("./");
    }
    std::string s = p;
    SDL_free(p);
    // Windows ends it with a backslash.
    if (s.empty() || (s.back() != '/' && s.back() != '\\')) s += '/';
    return s;
  }();
  return path;
}

std::string dataPath() {
  const std::string& d = options().dataDir;
  if (!d.empty()) return d.back() == '/' ? d : d + "/";
  // A build folder keeps the data beside the program; an installed game keeps
  // it in the shared data folder, found from the program's real location so
  // that neither the working folder nor a link to the program matters.
  static const std::string found = [] {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string beside = basePath() + "data/";
    if (fs::is_directory(filePath(beside), ec)) return beside;
    const std::string installed = (filePath(basePath()) / MV_DATA_FROM_PROGRAM).lexically_normal().string();
    if (fs::is_directory(filePath(installed), ec))
      return installed.back() == '/' ? installed : installed + "/";
    log("No data folder: neither " + beside + " nor " + installed + " exists (see --data)");
    return beside;
  }();
  return found;
}

namespace {

#ifdef _WIN32
using win::checkModuleFile;
#else
#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#else
constexpr unsigned kMachine = EM_NONE;  // not checked
#endif

// Checks a module file before the loader maps it: the loader trusts the
// program headers, and a segment reaching past the end of a truncated file
// faults (SIGBUS) on first touch instead of failing with an error.
bool checkModuleFile(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  std::string head;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    why = std::string("cannot stat it: ") + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
    ok = false;
  }
  const auto size = static_cast<std::uint64_t>(ok ? st.st_size : 0);
  // The ELF header and the program headers; 64 KB holds them in any module.
  if (ok) {
    head.resize(static_cast<size_t>(std::min<std::uint64_t>(size, 65536)));
    size_t got = 0;
    while (got < head.size()) {
      const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    head.resize(got);
  }
  ::close(fd);
  if (!ok) return false;

  using Ehdr = ElfW(Ehdr);
  using Phdr = ElfW(Phdr);
  Ehdr eh{};
  if (head.size() < SELFMAG || std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) {
    why = "it is not an ELF file";
    return false;
  }
  if (head.size() < sizeof eh) {
    why = "it is truncated (" + std::to_string(size) + " bytes, shorter than an ELF header)";
    return false;
  }
  std::memcpy(&eh, head.data(), sizeof eh);
  if (eh.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || eh.e_type != ET_DYN ||
      eh.e_phentsize != sizeof(Phdr) || eh.e_phnum == 0 ||
      (kMachine != EM_NONE && eh.e_machine != kMachine)) {
    why = "it is not a shared object for this program";
    return false;
  }
  const std::uint64_t phEnd =
      static_cast<std::uint64_t>(eh.e_phoff) + std::uint64_t{eh.e_phnum} * sizeof(Phdr);
  if (phEnd > size || phEnd > head.size()) {
    why = "it is truncated (" + std::to_string(size) + " bytes; its program headers end at " +
          std::to_string(phEnd) + ")";
    return false;
  }
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Phdr ph{};
    std::memcpy(&ph, head.data() + eh.e_phoff + i * sizeof(Phdr), sizeof ph);
    if (ph.p_type != PT_LOAD && ph.p_type != PT_DYNAMIC) continue;
    const std::uint64_t end = static_cast<std::uint64_t>(ph.p_offset) + ph.p_filesz;
    if (end < ph.p_offset || end > size) {
      why = "it is truncated (" + std::to_string(size) + " bytes; a segment reaches to " +
            std::to_string(end) + ")";
      return false;
    }
  }
  if (eh.e_shnum != 0) {
    const std::uint64_t shEnd =
        static_cast<std::uint64_t>(eh.e_shoff) + std::uint64_t{eh.e_shnum} * eh.e_shentsize;
    if (shEnd > size) {
      why = "it is truncated (" + std::to_string(size) + " bytes; its section headers end at " +
            std::to_string(shEnd) + ")";
      return false;
    }
  }
  return true;
}

#endif
}  // namespace

void* loadModule(const std::string& path, std::string* error) {
#ifdef __EMSCRIPTEN__
  (void)path;
  (void)error;
  return reinterpret_cast<void*>(&mv_module_root);
#endif
  std::string why;
  if (!checkModuleFile(path, why) || !checkModuleDigest(path, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  void* m = SDL_LoadObject(path.c_str());
  if (!m && error) *error = SDL_GetError();
  return m;
}

void* moduleSymbol(void* module, const std::string& name) {
  if (!module) return nullptr;
#ifdef __EMSCRIPTEN__
  return name == "mv_module_root" ? module : nullptr;
#endif
  return SDL_LoadFunction(module, name.c_str());
}

}  // namespace pf
