// The game module's digest: the build writes the SHA-256 of the module into
// "<module>.sha256" beside it (and the install writes it again for the
// installed copy), and the shell loads only a module that matches it. A
// module changed behind intact headers would otherwise crash inside the loader.
#pragma once

#include <string>

namespace pf {

// The digest file of a module: its path with ".sha256" after it.
std::string moduleDigestPath(const std::string& modulePath);

// True when the module's SHA-256 equals the digest beside it; otherwise false
// with *why saying what is wrong (no digest, a damaged one, a mismatch).
bool checkModuleDigest(const std::string& modulePath, std::string* why);

}  // namespace pf
