/*
 * Reads, replaces, moves and locks files through the wide Windows API, while callers pass and
 * receive UTF-8. Paths go through widen on the way in and narrow on the way out, and failures
 * become text through errorText. replaceFileContents builds the new content in a temporary file
 * beside the target and moves it into place only once it is flushed and closed. FolderLock holds a
 * lock on one byte of a file in the folder for as long as the object lives.
 */
#include "platform/win/FilesWin.h"

#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>

namespace pf::win {

namespace {

// Null also counts as no handle, so the destructor needs to test for INVALID_HANDLE_VALUE alone.
HANDLE asHandle(void* h) { return h ? static_cast<HANDLE>(h) : INVALID_HANDLE_VALUE; }

std::string lastError() { return errorText(GetLastError()); }

// WriteFile takes a 32-bit count and may write less than asked, so data goes out in pieces of at
// most 1 MB, each starting where the last one really ended: 2.5 MB takes at least three calls.
// Empty data succeeds without a call.
bool writeAll(HANDLE h, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size() - done, 1u << 20));
    DWORD wrote = 0;
    if (!WriteFile(h, data.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

std::wstring widen(const std::string& utf8) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures. With an explicit length no terminator is counted, so n is
  // exactly the size of the result; if the call fails, the result is empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// Drops the line end and full stop of the system's message and adds the number: code 5 gives
// "Access is denied (5)". Without an English message the text is just "error (5)".
std::string errorText(unsigned long code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n && buf ? narrow(std::wstring(buf, n)) : "";
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return (text.empty() ? "error" : text) + " (" + std::to_string(code) + ")";
}

std::string roamingDataFolder() {
  PWSTR base = nullptr;
  std::wstring dir;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &base)) && base)
    dir = std::wstring(base) + L"\\Marble Vortex";
  // The buffer is the caller's to free even when the lookup failed; null is accepted.
  CoTaskMemFree(base);
  if (dir.empty()) return {};
  // An existing folder is the normal case after the first run. On other failures the result is
  // empty, otherwise it ends in a backslash so that a file name can be appended.
  if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return {};
  return narrow(dir) + "\\";
}

// Absent means that the file or its folder does not exist, and leaves why alone; other failures
// give Unreadable with a reason. out is cleared only once reading starts, and after a read error
// or an overrun it holds a partial file, so use it only on Ok.
ReadResult readSmallFile(const std::string& path, std::uint64_t maxBytes, std::string& out,
                         std::string& why) {
  const std::wstring wpath = widen(path);
  // Looked at before it is opened: opening a device or a pipe has effects of its own.
  const DWORD attrs = GetFileAttributesW(wpath.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ReadResult::Absent;
    why = "cannot look at it: " + errorText(e);
    return ReadResult::Unreadable;
  }
  if (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
    why = "not a regular file";
    return ReadResult::Unreadable;
  }
  // Sharing everything lets other processes go on writing, renaming or deleting the file while it
  // is read.
  HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // The file may have vanished since its attributes were read.
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ReadResult::Absent;
    why = "cannot open: " + errorText(e);
    return ReadResult::Unreadable;
  }
  ReadResult result = ReadResult::Ok;
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why = "not a regular file";
    result = ReadResult::Unreadable;
  } else if (!GetFileSizeEx(h, &size)) {
    why = "cannot stat: " + lastError();
    result = ReadResult::Unreadable;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    why = "larger than " + std::to_string(maxBytes) + " bytes";
    result = ReadResult::Unreadable;
  } else {
    out.clear();
    char buf[16384];
    while (true) {
      DWORD got = 0;
      if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
        why = "read error: " + lastError();
        result = ReadResult::Unreadable;
        break;
      }
      if (got == 0) break;
      out.append(buf, got);
      // The file grew while being read.
      if (out.size() > maxBytes) {
        why = "larger than " + std::to_string(maxBytes) + " bytes";
        result = ReadResult::Unreadable;
        break;
      }
    }
  }
  CloseHandle(h);
  return result;
}

// On failure the old file keeps its content and the temporary one is deleted. step, if given, is
// called after each stage with its name, in the order the work is done.
bool replaceFileContents(const std::string& path, const std::string& data, std::string& why,
                         const std::function<void(const char*)>& step) {
  const auto note = [&](const char* name) {
    if (step) step(name);
  };
  // A name of this process's own, created fresh (CREATE_NEW): never written
  // through into a file that is already there.
  static unsigned long sequence = 0;
  std::wstring tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
    // The sequence number goes up on each attempt, so process 4321 tries path.tmp-4321-1, then
    // path.tmp-4321-2.
    tmp = widen(path + ".tmp-" + std::to_string(processId()) + "-" + std::to_string(++sequence));
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a name already taken is worth another try; an error such as a missing folder would
    // repeat.
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    why = "cannot create " + narrow(tmp) + ": " + lastError();
    return false;
  }
  const auto fail = [&](const std::string& what) {
    // The error text is taken before CloseHandle and DeleteFileW, which could overwrite the last
    // error.
    why = what + " " + narrow(tmp) + ": " + lastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileW(tmp.c_str());
    return false;
  };
  note("created");
  if (!writeAll(h, data)) return fail("cannot write");
  note("written");
  // Flushed before the move; otherwise a power cut could leave the new name on disk with its data
  // missing.
  if (!FlushFileBuffers(h)) return fail("cannot sync");
  note("synced");
  const BOOL closed = CloseHandle(h);
  // Cleared even if closing failed, so that fail does not close the handle twice.
  h = INVALID_HANDLE_VALUE;
  if (!closed) return fail("cannot close");
  note("closed");
  // The move is the moment the new content replaces the old in one step;
  // write-through returns only once the change of names is on the disk.
  if (!MoveFileExW(tmp.c_str(), widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot rename");
  note("renamed");
  note("durable");
  return true;
}

bool moveAside(const std::string& from, const std::string& to, std::string& why) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails if a file named to exists, so nothing is
  // overwritten.
  if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  why = lastError();
  return false;
}

unsigned long processId() { return GetCurrentProcessId(); }

bool processRunning(unsigned long pid) {
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  // Other errors, such as denied access, still point to a live process, so they count as running.
  if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  DWORD code = 0;
  // A process that has ended can still be opened while someone holds a handle to it, so the exit
  // code decides. If that cannot be read, the process counts as running.
  const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  CloseHandle(h);
  return running;
}

FolderLock::FolderLock(const std::string& dir) {
  file_ = dir;
  if (!file_.empty() && file_.back() != '\\' && file_.back() != '/') file_ += '\\';
  file_ += "marble-vortex.lock";
  // Read access is enough for LockFileEx, so a lock file another user made still serves.
  HANDLE h =
      CreateFileW(widen(file_).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why_ = "the lock " + file_ + " cannot be opened: " + lastError();
    return;
  }
  // Stored before the checks below, so that the destructor closes it after their early returns
  // too.
  handle_ = h;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    why_ = "the lock " + file_ + " is not a regular file";
    return;
  }
  OVERLAPPED at{};
  // Opening is shared, so it is this lock that excludes others. It covers the first byte, which
  // need not exist: an empty file will do. FAIL_IMMEDIATELY returns at once instead of waiting for
  // the holder.
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    state_ = State::Locked;
    return;
  }
  const DWORD error = GetLastError();
  // Someone else has the byte. That is an expected outcome with its own state, so why_ is not set.
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
    state_ = State::Held;
    return;
  }
  why_ = "cannot lock " + file_ + ": " + errorText(error);
}

FolderLock::~FolderLock() {
  HANDLE h = asHandle(handle_);
  if (h == INVALID_HANDLE_VALUE) return;
  // Unlocks the same byte at offset 0 that the constructor locked. The lock file itself stays in
  // the folder for the next run.
  if (state_ == State::Locked) {
    OVERLAPPED at{};
    UnlockFileEx(h, 0, 1, 0, &at);
  }
  CloseHandle(h);
}

}  // namespace pf::win
