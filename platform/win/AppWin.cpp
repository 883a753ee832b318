/*
 * Asks Windows for the process's memory use, inspects a DLL's headers and ties the standard
 * streams to the parent's console. The three functions are independent of each other.
 * checkModuleFile only compares the file's bytes with what its headers promise; it neither maps
 * nor runs the module, so it has to be called before the load.
 */
#include "platform/win/AppWin.h"

#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/win/FilesWin.h"

namespace pf::win {

long residentMemoryKB() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<long>(pmc.WorkingSetSize / 1024);
}

bool checkModuleFile(const std::string& path, std::string& why) {
  std::string head;
  // The DOS header, the PE headers and the section table; 64 KB holds them in any module.
  switch (readSmallFile(path, 1u << 30, head, why)) {
    case ReadResult::Absent:
      why = "cannot open it: it does not exist";
      return false;
    case ReadResult::Unreadable:
      why = "cannot read it: " + why;
      return false;
    case ReadResult::Ok:
      break;
  }
  // The file was read whole, so this is its real length, and every offset below is held against it
  // before bytes are copied.
  const std::uint64_t size = head.size();
  IMAGE_DOS_HEADER dos{};
  if (size < 2 || std::memcmp(head.data(), "MZ", 2) != 0) {
    why = "it is not a Windows program file";
    return false;
  }
  if (size < sizeof dos) {
    why = "it is truncated (" + std::to_string(size) + " bytes, shorter than a DOS header)";
    return false;
  }
  std::memcpy(&dos, head.data(), sizeof dos);
  // Going through uint32 turns a negative offset into one of at least 2 GB, which the size test
  // below rejects; the 64-bit sums cannot wrap.
  const std::uint64_t ntAt = static_cast<std::uint32_t>(dos.e_lfanew);
  IMAGE_NT_HEADERS64 nt{};
  if (ntAt + sizeof nt > size) {
    why = "it is truncated (" + std::to_string(size) + " bytes, shorter than its headers)";
    return false;
  }
  std::memcpy(&nt, head.data() + ntAt, sizeof nt);
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
      !(nt.FileHeader.Characteristics & IMAGE_FILE_DLL)) {
    why = "it is not a 64-bit DLL for this program";
    return false;
  }
  // The table follows the optional header at its stated size: headers at 248 with an optional
  // header of 240 put it at 248 + 24 + 240 = 512, and five sections of 40 bytes end at 712.
  const std::uint64_t sectionsAt =
      ntAt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  const std::uint64_t sectionsEnd =
      sectionsAt + std::uint64_t{nt.FileHeader.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER);
  if (sectionsEnd > size) {
    why = "it is truncated (" + std::to_string(size) + " bytes; its section table ends at " +
          std::to_string(sectionsEnd) + ")";
    return false;
  }
  for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER sh{};
    std::memcpy(&sh, head.data() + sectionsAt + i * sizeof sh, sizeof sh);
    const std::uint64_t end = std::uint64_t{sh.PointerToRawData} + sh.SizeOfRawData;
    // A section without raw data, such as zero-initialised memory, takes nothing from the file, so
    // its pointer is not checked.
    if (sh.SizeOfRawData != 0 && end > size) {
      why = "it is truncated (" + std::to_string(size) + " bytes; a section reaches to " +
            std::to_string(end) + ")";
      return false;
    }
  }
  // No box from Windows about a module that fails to load anyway: the log says why.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  return true;
}

void attachParentConsole() {
  const auto unset = [](DWORD which) {
    HANDLE h = GetStdHandle(which);
    return h == nullptr || h == INVALID_HANDLE_VALUE;
  };
  // Both are noted before attaching, which may itself change the standard handles. A redirected
  // stream counts as set and is not reopened.
  const bool out = unset(STD_OUTPUT_HANDLE), err = unset(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (out && !std::freopen("CONOUT$", "w", stdout)) return;
  if (err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace pf::win
