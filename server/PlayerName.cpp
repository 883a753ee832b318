#include "server/PlayerName.h"

#include <cstdint>

namespace mv::server {

std::string trimName(const std::string& raw) {
  size_t a = 0, b = raw.size();
  while (a < b && raw[a] == ' ') ++a;
  while (b > a && raw[b - 1] == ' ') --b;
  return raw.substr(a, b - a);
}

std::string nameProblem(const std::string& name) {
  if (name.empty()) return "a name is needed (name=...)";
  size_t chars = 0;
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    std::uint32_t cp = 0;
    size_t len = 0;
    if (c < 0x80) {
      cp = c, len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, len = 4;
    } else {
      return "the name is not UTF-8 text";
    }
    if (i + len > name.size()) return "the name is not UTF-8 text";
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(name[i + k]);
      if ((cc & 0xC0) != 0x80) return "the name is not UTF-8 text";
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and beyond Unicode are not text either.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return "the name is not UTF-8 text";
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return "the name holds a control character";
    if (cp == '<' || cp == '>') return "the name holds markup (< or >)";
    // Line and paragraph separators, direction marks, embeddings and
    // isolates, which reorder what is shown after them; and the byte-order mark.
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
        cp == 0xFEFF)
      return "the name holds an invisible or direction-changing character";
    ++chars;
    i += len;
  }
  if (chars > kMaxNameCharacters)
    return "the name is longer than " + std::to_string(kMaxNameCharacters) + " characters";
  return "";
}

}  // namespace mv::server
