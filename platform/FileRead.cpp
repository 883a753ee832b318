#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pf {

namespace {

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

  static std::string tooLarge(std::uint64_t size, FileKind kind) {
    return "is " + std::to_string(size) + " bytes, larger than the cap of " + std::to_string(maxBytes(kind)) +
           " for a " + kindName(kind) + " file; refused";
  }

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
      return refuse(tooLarge(static_cast<std::uint64_t>(st.st_size), kind));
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
    if (size_ > maxBytes(kind)) return refuse(tooLarge(size_, kind));
    // Reads of a regular file never wait anyway; blocking again keeps a slow
    // disk's short reads ordinary.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    status_ = ReadStatus::Ok;
  }

  ReadStatus status_ = ReadStatus::Refused;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Reads up to the cap and one byte more, handing each piece on; false with
// *why on a read error or a file that grew past the cap.
bool readPieces(const Opened& f, const std::string& path, FileKind kind,
                const std::function<void(std::string_view)>& fn, std::string* why) {
  static constexpr size_t kPiece = 64 * 1024;
  std::string buf(kPiece, '\0');
  std::uint64_t total = 0;
  const std::uint64_t cap = maxBytes(kind);
  while (true) {
    const std::uint64_t room = cap + 1 - total;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kPiece, room));
    const ssize_t n = ::read(f.fd(), buf.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (why)
        *why = std::string("the ") + kindName(kind) + " file " + path +
               " cannot be read: " + std::strerror(errno);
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
    fn(std::string_view(buf.data(), static_cast<size_t>(n)));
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
