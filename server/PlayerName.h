// The name a run is submitted under: trimmed of spaces, 1 to 24 characters
// of printable UTF-8, without markup brackets or the control and
// direction-changing characters that could garble or disguise a board.
// Stored as given; whoever shows it escapes it for where it is shown.
#pragma once

#include <string>

namespace mv::server {

inline constexpr size_t kMaxNameCharacters = 24;

// The name without leading and trailing spaces.
std::string trimName(const std::string& raw);
// Why a trimmed name cannot be used, or empty when it can.
std::string nameProblem(const std::string& name);

}  // namespace mv::server
