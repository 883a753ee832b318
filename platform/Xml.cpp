// XML reading. Attribute values reach the caller exactly as written: the
// level paths break their numbers over lines and rely on the line feeds
// staying line feeds, which pugixml's default would turn into spaces.
#include "platform/Xml.h"

namespace pf {

bool parseXml(const std::string& text, pugi::xml_document& doc, std::string* error) {
  constexpr unsigned kOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;
  pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), kOptions, pugi::encoding_utf8);
  if (r) return true;
  if (error) {
    *error = std::string("XML error at offset ") + std::to_string(r.offset) + ": " + r.description();
  }
  return false;
}

}  // namespace pf
