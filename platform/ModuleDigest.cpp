/*
 * Decides whether a module file matches the digest stored beside it. The digest is read and its
 * form checked first, so the module is hashed only when there is something to compare with. Each
 * failure leaves through one lambda that fills *why, which may be null.
 */
#include "platform/ModuleDigest.h"

#include <cctype>

#include "platform/FileRead.h"
#include "platform/Sha256.h"

namespace pf {

std::string moduleDigestPath(const std::string& modulePath) { return modulePath + ".sha256"; }

bool checkModuleDigest(const std::string& modulePath, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  const std::string digestPath = moduleDigestPath(modulePath);
  std::string text, reason;
  switch (readFile(digestPath, FileKind::Digest, &text, &reason)) {
    case ReadStatus::Ok:
      break;
    case ReadStatus::Absent:
      return fail("it has no digest beside it (" + digestPath + " is missing)");
    case ReadStatus::Refused:
      return fail("its digest cannot be read: " + reason);
  }
  // As sha256sum writes it: 64 hex digits, then anything (the file's name).
  std::string expected;
  // Folded to lower case because the comparison below goes character by character.
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) break;
    expected += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // An empty file, 63 digits and 65 digits all fail here.
  if (expected.size() != 64) return fail("its digest " + digestPath + " is damaged (not 64 hex digits)");
  Sha256 sum;
  // Hashing piece by piece avoids holding the whole module in memory.
  if (readFileInPieces(
          modulePath, FileKind::Module, [&](std::string_view piece) { sum.update(piece); }, &reason) !=
      ReadStatus::Ok)
    return fail(reason);
  const std::string actual = sum.hex();
  if (actual != expected)
    return fail("it does not match its digest (SHA-256 " + actual + ", " + digestPath + " says " + expected +
                "): the file is damaged");
  return true;
}

}  // namespace pf
