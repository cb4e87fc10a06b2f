#pragma once
// TXmlScanner: one pass over an XML file, read in blocks, handing out each
// element's start (name and attributes) and end as it comes, with no
// document tree, so that a file of hundreds of megabytes is never held whole.
//
// It takes a plain subset of XML: UTF-8 (with or without a byte order mark
// and declaration), elements and attributes in either quotes, the five
// predefined entities and character references, comments, and whitespace
// between elements. For everything beyond it (another encoding, a document
// type, character data, CDATA sections, processing instructions, names
// outside ASCII, markup in attribute values) and for every malformed file,
// Next() answers Unsupported and the caller reads the file with the full
// parser instead, whose verdict counts. Within the subset, names and values
// are exactly what pugixml's default parse gives: tabs and line breaks in
// values become spaces (a CR LF pair one space), references are decoded to
// UTF-8, other bytes are kept as they are.
//
// One scanner reads one file on one thread; any thread.

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrl {

struct TXmlAttribute {
  std::string_view Name;
  std::string_view Value;
};

class TXmlScanner {
 public:
  enum TEvent {
    Start,        // an element begins: Name(), Attributes(), Depth()
    End,          // the element last begun and not yet ended ends (also "<x/>")
    Done,         // the root element has ended and nothing but comments and whitespace follows
    Unsupported,  // outside the subset, malformed, or unreadable: read it otherwise
  };

  // Opens the file; a file that cannot be opened gives Unsupported at once.
  explicit TXmlScanner(const std::string& path);
  ~TXmlScanner();
  TXmlScanner(const TXmlScanner&) = delete;
  TXmlScanner& operator=(const TXmlScanner&) = delete;

  // The next event; after Done or Unsupported, the same again.
  TEvent Next();
  // Of the element of the last Start or End: the root is 1.
  int Depth() const { return depth_; }
  // Of the last Start; valid until the next call of Next.
  std::string_view Name() const { return name_; }
  std::span<const TXmlAttribute> Attributes() const { return attributes_; }

 private:
  TEvent Fail();
  // Makes at least n bytes from pos_ on available; false when the file ends
  // (or cannot be read) first. May move the bytes, never those before pos_
  // that a caller still needs: callers keep offsets from pos_.
  bool Have(size_t n);
  bool SkipProlog();
  bool SkipComment();
  // The length of the start or end tag at pos_ up to and including its '>',
  // 0 when the file ends first or the tag leaves the subset.
  size_t TagLength();
  TEvent ReadStart(size_t length);
  TEvent ReadEnd(size_t length);
  // Decodes the value between begin and end in place; false when it leaves
  // the subset.
  static bool DecodeValue(char* begin, char*& end);

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
  bool started_ = false;  // the prolog was read
  bool rootEnded_ = false;
  bool pendingEnd_ = false;  // "<x/>": the End comes next
  TEvent final_ = Start;     // Done or Unsupported once reached
  int depth_ = 0;
  std::vector<std::string> open_;  // names of the open elements
  std::string_view name_;
  std::vector<TXmlAttribute> attributes_;
};

}  // namespace vrl
