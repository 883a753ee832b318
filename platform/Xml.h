// XML reading with attribute values kept as they stand (line feeds included).
#pragma once

#include <pugixml.hpp>
#include <string>

namespace pf {

// Parses text into doc without attribute whitespace conversion; false and
// *error (with the offset) on a malformed document.
bool parseXml(const std::string& text, pugi::xml_document& doc, std::string* error = nullptr);

}  // namespace pf
