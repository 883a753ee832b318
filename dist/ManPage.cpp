// mv-manpage TEMPLATE OUT DATE: writes the manual page from its template,
// putting the options of `marble-vortex --help` where the template says
// @OPTIONS@, so the page always lists what the program accepts. @VERSION@
// and @DATE@ become the program's version and the release date.
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/Options.h"

namespace {

// Text for troff: backslashes doubled, a leading dot or quote neutralised,
// option dashes as real minus signs.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// "--screen WxH" as the bold option and its italic argument.
std::string optionTag(const std::string& usage) {
  const size_t space = usage.find(' ');
  if (space == std::string::npos) return "\\fB" + escape(usage) + "\\fR";
  return "\\fB" + escape(usage.substr(0, space)) + "\\fR \\fI" + escape(usage.substr(space + 1)) + "\\fR";
}

// The help's option list as tagged paragraphs. An option line is two spaces,
// the option, two or more spaces and its text; a more deeply indented line
// goes on with the text above; any other line stands as a paragraph.
std::string optionsSection(const std::string& usage) {
  static const std::regex optionLine(R"(^  (-\S+(?: \S+)*?)  +(\S.*)$)");
  static const std::regex moreLine(R"(^ {4,}(\S.*)$)");
  std::istringstream in(usage);
  std::string line, out;
  std::smatch m;
  bool inOption = false;
  while (std::getline(in, line)) {
    if (line.rfind("Usage:", 0) == 0) continue;
    if (std::regex_match(line, m, optionLine)) {
      out += ".TP\n" + optionTag(m[1]) + "\n" + escape(m[2]) + "\n";
      inOption = true;
    } else if (inOption && std::regex_match(line, m, moreLine)) {
      out += escape(m[1]) + "\n";
    } else if (line.find_first_not_of(' ') == std::string::npos) {
      inOption = false;
    } else {
      out += ".PP\n" + escape(line.substr(line.find_first_not_of(' '))) + "\n";
      inOption = false;
    }
  }
  return out;
}

void replaceAll(std::string* s, const std::string& from, const std::string& to) {
  for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size()))
    s->replace(at, from.size(), to);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mv-manpage TEMPLATE OUT DATE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mv-manpage: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  if (page.find("@OPTIONS@\n") == std::string::npos) {
    std::fprintf(stderr, "mv-manpage: %s has no @OPTIONS@ line\n", argv[1]);
    return 1;
  }
  std::string version = pf::VersionText;
  version = version.substr(version.rfind(' ') + 1);
  replaceAll(&page, "@OPTIONS@\n", optionsSection(pf::usageText()));
  replaceAll(&page, "@VERSION@", version);
  replaceAll(&page, "@DATE@", argv[3]);
  std::ofstream out(argv[2], std::ios::binary);
  out << page;
  if (!out) {
    std::fprintf(stderr, "mv-manpage: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
