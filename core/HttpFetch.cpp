/*
 * Settles at build time whether there is a score server to ask and how its address is found, and
 * escapes text for the query strings sent there.
 */
#include "core/HttpFetch.h"

#include <cctype>

#include "platform/Options.h"
#include "platform/Settings.h"

namespace mv {

std::string urlEncoded(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so the shift and mask stay within 0..15: byte 0xC3 gives 12 and 3, hence
  // %C3, and a space gives %20.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string HttpFetch::serverSetting() {
#ifdef __EMSCRIPTEN__
  // The page is served by the score server: its own origin, by relative paths.
  return "";
#else
  if (!pf::options().server.empty()) return pf::options().server;
  return pf::settings().getString("server", "");
#endif
}

bool HttpFetch::hasServer() {
#if defined(__EMSCRIPTEN__)
  return true;
#elif defined(MV_SCORE_CLIENT)
  return !serverSetting().empty();
#else
  return false;
#endif
}

}  // namespace mv
