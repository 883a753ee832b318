// Windows file access for the store, the settings and the replays: paths are
// UTF-8 in the game and UTF-16 at the Windows API, the store folder's lock is
// LockFileEx, and a save replaces the old file in one step (MoveFileExW)
// after its data reached the disk (FlushFileBuffers).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pf::win {

// UTF-8 <-> UTF-16 at the boundary of the Windows API.
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

// The message of a Windows error code (GetLastError), in English where the
// system has it.
std::string errorText(unsigned long code);

// The player's folder for the game: %APPDATA%\Marble Vortex (the roaming
// application data), created when missing; empty when Windows names none.
std::string roamingDataFolder();

enum class ReadResult { Absent, Ok, Unreadable };
// Reads a regular file of at most maxBytes; a device, a pipe or a folder is
// Unreadable, with why saying so.
ReadResult readSmallFile(const std::string& path, std::uint64_t maxBytes, std::string& out, std::string& why);

// Writes data to a fresh temporary file beside path, flushes it to the disk
// and moves it over path in one step. step, when given, hears the same step
// names as the POSIX save ("created", "written", "synced", "closed",
// "renamed", "durable"). False with why on failure; the temporary file is
// then gone.
bool replaceFileContents(const std::string& path, const std::string& data, std::string& why,
                         const std::function<void(const char*)>& step = {});

// Renames from to to when no file is at to (never replaces one).
bool moveAside(const std::string& from, const std::string& to, std::string& why);

// This process's id, for names of temporary files.
unsigned long processId();

// Whether a process of this id may still be running (true when unsure).
bool processRunning(unsigned long pid);

// An exclusive lock on <dir>\marble-vortex.lock, held while it lives. Taking
// it never waits: a lock another copy holds is reported as Held, and the
// caller tries again later (a frame must not freeze on it).
class FolderLock {
 public:
  enum class State {
    Locked,   // this process holds it
    Held,     // another process holds it: try again later
    Without,  // no lock can be had here (why says so); the caller goes on without one
  };

  explicit FolderLock(const std::string& dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  State state() const { return state_; }
  bool mayProceed() const { return state_ != State::Held; }
  const std::string& file() const { return file_; }
  const std::string& why() const { return why_; }

 private:
  void* handle_ = nullptr;  // a HANDLE; INVALID_HANDLE_VALUE is kept as nullptr
  State state_ = State::Without;
  std::string file_;
  std::string why_;
};

}  // namespace pf::win
