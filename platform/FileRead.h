// The one way the game and its tools read a file: only a regular file, no
// larger than the cap of its kind, checked before a byte is read. A FIFO, a
// device, a folder or a sparse giant is refused at once, with the reason,
// instead of blocking the first frame or filling the memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pf {

// What a file is to the game; each kind has its own cap (maxBytes).
enum class FileKind {
  Replay,
  Script,
  Level,
  Picture,
  Atlas,
  Sound,
  Font,
  Store,
  Settings,
  Module,
  Digest,
  Report,  // the tool's own reports and results (the balance table, a run's result)
};

// The largest file of a kind that is read; anything larger is not ours.
constexpr std::uint64_t maxBytes(FileKind kind) {
  switch (kind) {
    case FileKind::Replay:
      return std::uint64_t{16} << 20;  // an hour of play is 216000 frames
    case FileKind::Script:
      return std::uint64_t{16} << 20;  // half a million timed events
    case FileKind::Level:
      return std::uint64_t{1} << 20;  // a track path of a few KB
    case FileKind::Picture:
      return std::uint64_t{16} << 20;  // a background is a few hundred KB
    case FileKind::Atlas:
      return std::uint64_t{32} << 20;  // a packed sheet and its frame list (the larger is 3.6 MB)
    case FileKind::Sound:
      return std::uint64_t{32} << 20;  // the longest piece of music (1.4 MB)
    case FileKind::Font:
      return std::uint64_t{16} << 20;  // DejaVu Sans Bold is 700 KB
    case FileKind::Store:
      return std::uint64_t{1} << 20;  // a few keys and 50 scores
    case FileKind::Settings:
      return std::uint64_t{64} << 10;  // a handful of short lines
    case FileKind::Module:
      return std::uint64_t{512} << 20;  // the game module, debug information included (21 MB)
    case FileKind::Digest:
      return 4096;  // one line of hex digits
    case FileKind::Report:
      return std::uint64_t{16} << 20;  // a table of every level and player model
  }
  return 0;
}

// The kind's name in log lines: "replay", "level", ...
const char* kindName(FileKind kind);

enum class ReadStatus {
  Ok,       // read whole
  Absent,   // no such file
  Refused,  // there, but not a file of this kind that may be read (why says so)
};

// Reads the file at path into *out if it is a regular file of at most
// maxBytes(kind). The open never blocks (a FIFO without a writer is seen for
// what it is) and a file that grows while read is refused too. On Absent or
// Refused *why holds one line naming the file and the reason.
ReadStatus readFile(const std::string& path, FileKind kind, std::string* out, std::string* why);

// Reads it in pieces (at most 64 KB each) instead of whole, for a file too
// large to hold at once (the module's digest). Same checks as readFile.
ReadStatus readFileInPieces(const std::string& path, FileKind kind,
                            const std::function<void(std::string_view piece)>& fn, std::string* why);

// The same checks as readFile without reading: whether it would be read.
ReadStatus checkFile(const std::string& path, FileKind kind, std::string* why);

}  // namespace pf
