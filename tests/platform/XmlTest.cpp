#include <gtest/gtest.h>

#include <string>

#include "platform/Xml.h"

namespace {

TEST(XmlTest, AttributeValuesKeepTheirWhitespace) {
  struct Case {
    const char* source;  // the attribute as written in the file
    const char* value;   // what the reader hands over
  };
  const Case cases[] = {
      {"M1 2L3\n4Q5 6 7\n8", "M1 2L3\n4Q5 6 7\n8"},
      {"1\nQ2", "1\nQ2"},   // a line feed right before a command letter
      {"a\tb", "a\tb"},     // tabs are not turned into spaces either
      {"a&#10;b", "a\nb"},  // an escaped line feed is a line feed
      {"a\r\nb", "a\nb"},   // Windows line ends read as plain line feeds
      {"&lt;&amp;&quot;", "<&\""},
  };
  for (const auto& c : cases) {
    pugi::xml_document doc;
    std::string error;
    const std::string text = std::string("<info data=\"") + c.source + "\" />";
    ASSERT_TRUE(pf::parseXml(text, doc, &error)) << error;
    EXPECT_EQ(std::string(doc.child("info").attribute("data").value()), c.value) << c.source;
  }
}

TEST(XmlTest, MalformedDocumentsReportWhere) {
  pugi::xml_document doc;
  std::string error;
  EXPECT_FALSE(pf::parseXml("<info><a></info>", doc, &error));
  EXPECT_NE(error.find("offset"), std::string::npos) << error;
  EXPECT_FALSE(pf::parseXml("<info data=\"1 />", doc, nullptr));  // no error wanted: no crash
}

}  // namespace
