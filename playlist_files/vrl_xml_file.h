#pragma once
// Reading an XML file (WPL playlists, tabsets) with pugixml, with failures as
// exceptions whose text names the file and says what is wrong and where.

#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace vrl {

// A file that is not the XML its reader expects.
class EXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parsed XML file. The document is parsed in place and refers to the file's
// bytes held here, so a large file is held once. The encoding follows the
// byte order mark or the declaration (UTF-8 when neither says otherwise);
// texts in the document are UTF-8.
class TXmlFile {
 public:
  // Throws std::runtime_error "Cannot open file \"<path>\". <reason>" when the
  // file cannot be read, EXmlError when it is not well-formed XML.
  explicit TXmlFile(const std::string& path);
  TXmlFile(const TXmlFile&) = delete;
  TXmlFile& operator=(const TXmlFile&) = delete;

  pugi::xml_document& Document() { return doc_; }

 private:
  std::string bytes_;
  pugi::xml_document doc_;
};

// Characters XML 1.0 cannot hold, in any form, not even as a character
// reference: the control characters other than tab, line feed and carriage
// return (NUL included), and U+FFFE and U+FFFF. XmlUnfitLength gives how many
// bytes of text from i on make such a character, 0 when the character at i
// may stay. Bytes that are not UTF-8 are left to the caller: they are kept.
size_t XmlUnfitLength(std::string_view text, size_t i);
// text with every such character dropped; what a writer stores and so what
// reads back.
std::string XmlFitText(std::string_view text);

// Throws EXmlError "\"<path>\": <what>".
[[noreturn]] void ThrowXmlError(const std::string& path, std::string_view what);

}  // namespace vrl
