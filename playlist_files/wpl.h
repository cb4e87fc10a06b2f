#pragma once
// A small typed view of a WPL document (the SMIL-based playlist format):
// "smil" with "head" and "body", "body" / "seq", and the "media" entries of
// "seq" with their "src" attribute. Element and attribute names are
// case-sensitive. The views are light handles on nodes of the pugixml
// document, which must outlive them; a view of an absent element reads as
// empty.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace vrl::wpl {

// One "media" element.
class TXMLMediaType {
 public:
  explicit TXMLMediaType(pugi::xml_node node) : node_(node) {}
  // The "src" attribute; empty when missing.
  std::string Src() const;
  void SetSrc(std::string_view src);

 private:
  pugi::xml_node node_;
};

// The "seq" element: its "media" children are the entries.
class TXMLSeqType {
 public:
  explicit TXMLSeqType(pugi::xml_node node) : node_(node) {}
  // The "media" children in document order; other children are not entries.
  std::vector<TXMLMediaType> Media() const;
  // Appends a new "media" element. The view must be of an existing element.
  TXMLMediaType Add();

 private:
  pugi::xml_node node_;
};

// The "body" element.
class TXMLBodyType {
 public:
  explicit TXMLBodyType(pugi::xml_node node) : node_(node) {}
  // The "seq" child, or an empty view when there is none.
  TXMLSeqType Seq() const;
  // The "seq" child, appended first when missing.
  TXMLSeqType EnsureSeq();

 private:
  pugi::xml_node node_;
};

// The root element "smil".
class TXMLSmilType {
 public:
  explicit TXMLSmilType(pugi::xml_node node) : node_(node) {}
  // The text of "head"; empty when missing.
  std::string HeadText() const;
  // Sets the text of "head", creating it as the first child when missing.
  void SetHeadText(std::string_view text);
  // The "body" child, or an empty view when there is none.
  TXMLBodyType Body() const;
  // The "body" child, appended first when missing.
  TXMLBodyType EnsureBody();

 private:
  pugi::xml_node node_;
};

// The typed root of doc. An empty document gets a "smil" element; a document
// whose root element is another element gives nothing.
std::optional<TXMLSmilType> GetSmil(pugi::xml_document& doc);

}  // namespace vrl::wpl
