#include "platform/FileRead.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#ifdef _WIN32
#include "platform/FilePath.h"
#include "platform/win/FilesWin.h"
#endif

namespace pf {

namespace {

std::string tooLargeText(std::uint64_t size, FileKind kind) {
  return "is " + std::to_string(size) + " bytes, larger than the cap of " + std::to_string(maxBytes(kind)) +
         " for a " + kindName(kind) + " file; refused";
}

#ifdef _WIN32
bool missing(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

// An open file that passed the checks, closed when it goes.
class Opened {
 public:
  Opened(const std::string& path, FileKind kind, std::string* why) { open(path, kind, why); }
  ~Opened() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

  ReadStatus status() const { return status_; }
  HANDLE handle() const { return h_; }
  std::uint64_t size() const { return size_; }

 private:
  void open(const std::string& path, FileKind kind, std::string* why) {
    auto refuse = [&](const std::string& reason, ReadStatus s = ReadStatus::Refused) {
      status_ = s;
      if (why) *why = std::string("the ") + kindName(kind) + " file " + path + " " + reason;
    };
    const std::filesystem::path wide = filePath(path);
    // Looked at before it is opened: opening a device or a pipe has effects of its own.
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
      const DWORD e = GetLastError();
      if (missing(e)) return refuse("is missing", ReadStatus::Absent);
      return refuse("cannot be looked at: " + win::errorText(e));
    }
    if (attrs & FILE_ATTRIBUTE_DIRECTORY) return refuse("is a folder, not a regular file; refused");
    if (attrs & FILE_ATTRIBUTE_DEVICE) return refuse("is a device, not a regular file; refused");
    h_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      if (missing(e)) return refuse("is missing", ReadStatus::Absent);
      return refuse("cannot be opened: " + win::errorText(e));
    }
    // A pipe or a console opens like a file: its type says what it is.
    if (GetFileType(h_) != FILE_TYPE_DISK)
      return refuse("is a pipe or a device, not a regular file; refused");
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h_, &info))
      return refuse("cannot be looked at: " + win::errorText(GetLastError()));
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      return refuse("is a folder, not a regular file; refused");
    size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size_ > maxBytes(kind)) return refuse(tooLargeText(size_, kind));
    status_ = ReadStatus::Ok;
  }

  ReadStatus status_ = ReadStatus::Refused;
  HANDLE h_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;
};

// One read of at most want bytes: the count, 0 at the end, -1 on an error (*err set).
long long readSome(const Opened& f, char* buf, size_t want, std::string* err) {
  DWORD got = 0;
  if (!ReadFile(f.handle(), buf, static_cast<DWORD>(want), &got, nullptr)) {
    *err = win::errorText(GetLastError());
    return -1;
  }
  return static_cast<long long>(got);
}
#else
std::string typeOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// An open file that passed the checks, closed when it goes.
class Opened {
 public:
  Opened(const std::string& path, FileKind kind, std::string* why) { open(path, kind, why); }
  ~Opened() {
    if (fd_ >= 0) ::close(fd_);
  }
  Opened(const Opened&) = delete;
  Opened& operator=(const Opened&) = delete;

  ReadStatus status() const { return status_; }
  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  void open(const std::string& path, FileKind kind, std::string* why) {
    auto refuse = [&](const std::string& reason, ReadStatus s = ReadStatus::Refused) {
      status_ = s;
      if (why) *why = std::string("the ") + kindName(kind) + " file " + path + " " + reason;
    };
    // Looked at before it is opened: opening some devices has effects of their own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        refuse("is missing", ReadStatus::Absent);
      else
        refuse(std::string("cannot be looked at: ") + std::strerror(errno));
      return;
    }
    if (!S_ISREG(st.st_mode)) return refuse("is " + typeOf(st.st_mode) + ", not a regular file; refused");
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes(kind))
      return refuse(tooLargeText(static_cast<std::uint64_t>(st.st_size), kind));
    // O_NONBLOCK: a FIFO put there since the look above opens at once instead of
    // waiting for a writer, and the fstat below refuses it.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno == ENOENT) return refuse("is missing", ReadStatus::Absent);
      return refuse(std::string("cannot be opened: ") + std::strerror(errno));
    }
    if (::fstat(fd_, &st) != 0) return refuse(std::string("cannot be looked at: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("is " + typeOf(st.st_mode) + ", not a regular file; refused");
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ > maxBytes(kind)) return refuse(tooLargeText(size_, kind));
    // Reads of a regular file never wait, so O_NONBLOCK stays on (see readSome).
    status_ = ReadStatus::Ok;
  }

  ReadStatus status_ = ReadStatus::Refused;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// One read of at most want bytes: the count, 0 at the end, -1 on an error (*err set).
long long readSome(const Opened& f, char* buf, size_t want, std::string* err) {
  while (true) {
    const ssize_t n = ::read(f.fd(), buf, want);
    if (n >= 0) return static_cast<long long>(n);
    if (errno == EINTR) continue;
    // A file system that does take O_NONBLOCK to heart: wait for it after all.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const int flags = ::fcntl(f.fd(), F_GETFL);
      if (flags >= 0 && (flags & O_NONBLOCK) && ::fcntl(f.fd(), F_SETFL, flags & ~O_NONBLOCK) == 0) continue;
    }
    *err = std::strerror(errno);
    return -1;
  }
}
#endif

// Reads up to the cap and one byte more, handing each piece on; false with
// *why on a read error or a file that grew past the cap.
bool readPieces(const Opened& f, const std::string& path, FileKind kind,
                const std::function<void(std::string_view)>& fn, std::string* why) {
  // Pieces of 64 KB at most, of the file's size and a byte more for a small
  // one (a level file is read in one). Not cleared first: only the bytes read
  // are handed on.
  const size_t kPiece = static_cast<size_t>(std::min<std::uint64_t>(64 * 1024, f.size() + 1));
  const std::unique_ptr<char[]> buf(new char[kPiece]);
  std::uint64_t total = 0;
  const std::uint64_t cap = maxBytes(kind);
  while (true) {
    const std::uint64_t room = cap + 1 - total;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kPiece, room));
    std::string err;
    const long long n = readSome(f, buf.get(), want, &err);
    if (n < 0) {
      if (why) *why = std::string("the ") + kindName(kind) + " file " + path + " cannot be read: " + err;
      return false;
    }
    if (n == 0) return true;
    total += static_cast<std::uint64_t>(n);
    if (total > cap) {
      if (why)
        *why = std::string("the ") + kindName(kind) + " file " + path + " grew past the cap of " +
               std::to_string(cap) + " bytes while read; refused";
      return false;
    }
    fn(std::string_view(buf.get(), static_cast<size_t>(n)));
    // A short read that reaches the size the file was opened with is its
    // end: no further read to be told so.
    if (static_cast<size_t>(n) < want && total == f.size()) return true;
  }
}

}  // namespace

const char* kindName(FileKind kind) {
  switch (kind) {
    case FileKind::Replay:
      return "replay";
    case FileKind::Script:
      return "script";
    case FileKind::Level:
      return "level";
    case FileKind::Picture:
      return "picture";
    case FileKind::Atlas:
      return "atlas";
    case FileKind::Sound:
      return "sound";
    case FileKind::Font:
      return "font";
    case FileKind::Store:
      return "store";
    case FileKind::Settings:
      return "settings";
    case FileKind::Module:
      return "module";
    case FileKind::Digest:
      return "digest";
    case FileKind::Report:
      return "report";
  }
  return "?";
}

ReadStatus readFile(const std::string& path, FileKind kind, std::string* out, std::string* why) {
  Opened f(path, kind, why);
  if (f.status() != ReadStatus::Ok) return f.status();
  std::string text;
  text.reserve(static_cast<size_t>(f.size()));
  if (!readPieces(
          f, path, kind, [&](std::string_view piece) { text.append(piece); }, why))
    return ReadStatus::Refused;
  if (out) *out = std::move(text);
  return ReadStatus::Ok;
}

ReadStatus readFileInPieces(const std::string& path, FileKind kind,
                            const std::function<void(std::string_view piece)>& fn, std::string* why) {
  Opened f(path, kind, why);
  if (f.status() != ReadStatus::Ok) return f.status();
  return readPieces(f, path, kind, fn, why) ? ReadStatus::Ok : ReadStatus::Refused;
}

ReadStatus checkFile(const std::string& path, FileKind kind, std::string* why) {
  Opened f(path, kind, why);
  return f.status();
}

}  // namespace pf
