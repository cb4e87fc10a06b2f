#include "playlist_files/wpl.h"

namespace vrl::wpl {

std::string TXMLMediaType::Src() const { return node_.attribute("src").value(); }

void TXMLMediaType::SetSrc(std::string_view src) {
  pugi::xml_attribute attr = node_.attribute("src");
  if (!attr) attr = node_.append_attribute("src");
  attr.set_value(src.data(), src.size());
}

std::vector<TXMLMediaType> TXMLSeqType::Media() const {
  std::vector<TXMLMediaType> media;
  for (pugi::xml_node child : node_.children("media")) media.emplace_back(child);
  return media;
}

TXMLMediaType TXMLSeqType::Add() { return TXMLMediaType(node_.append_child("media")); }

TXMLSeqType TXMLBodyType::Seq() const { return TXMLSeqType(node_.child("seq")); }

TXMLSeqType TXMLBodyType::EnsureSeq() {
  pugi::xml_node seq = node_.child("seq");
  return TXMLSeqType(seq ? seq : node_.append_child("seq"));
}

std::string TXMLSmilType::HeadText() const { return node_.child("head").text().get(); }

void TXMLSmilType::SetHeadText(std::string_view text) {
  pugi::xml_node head = node_.child("head");
  if (!head) head = node_.prepend_child("head");
  // Setting an empty text leaves an empty element rather than an empty
  // text node.
  if (text.empty())
    head.remove_children();
  else
    head.text().set(text.data(), text.size());
}

TXMLBodyType TXMLSmilType::Body() const { return TXMLBodyType(node_.child("body")); }

TXMLBodyType TXMLSmilType::EnsureBody() {
  pugi::xml_node body = node_.child("body");
  return TXMLBodyType(body ? body : node_.append_child("body"));
}

std::optional<TXMLSmilType> GetSmil(pugi::xml_document& doc) {
  pugi::xml_node root = doc.document_element();
  if (!root) return TXMLSmilType(doc.append_child("smil"));
  if (std::string_view(root.name()) != "smil") return std::nullopt;
  return TXMLSmilType(root);
}

}  // namespace vrl::wpl
