#pragma once
// TAPETag: an APE tag (version 1.000 or 2.000) at the end of a file, found by
// its 32-byte footer at the very end or in front of a 128-byte ID3v1 tag. The
// items are kept as key/value pairs of the stored bytes (APEv2 stores UTF-8;
// no conversion is made here).
//
// Used by the tag merger for its values and by the stream readers for the
// presence and size of the tag. One object is reused file after file; each
// Load starts from a reset.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/vrl_byte_source.h"

namespace vrl {

class TAPETag {
 public:
  struct Item {
    std::string key;    // trimmed of characters up to code 32 at both ends
    std::string value;  // the same; at most kValueBufferSize bytes of it
  };

  // At most this many bytes of a value are kept. A cut that would split a
  // UTF-8 sequence ends before that sequence instead.
  static constexpr size_t kValueBufferSize = 250;
  // Far more items than any tag holds; keeps a damaged count from filling
  // memory with tiny items.
  static constexpr uint32_t kMaxItems = 65536;

  TAPETag() = default;

  // Resets, then reads. True when the 32 bytes where a footer would stand
  // could be read, whether or not they are a footer; false when source is too
  // short to hold one (32 bytes or less, or 160 or less when it ends in an
  // ID3v1 tag) or cannot be read.
  bool Load(TByteSource& source);
  // Opens path and calls Load; false when the file cannot be opened.
  bool LoadFile(const std::string& path);
  void Reset();

  bool Exists() const { return exists_; }
  // The footer's tag size field: the items and the footer, not a header.
  int32_t Size() const { return size_; }
  // The items read, in file order. The footer's count is an upper bound:
  // reading stops at the end of the file, and after kMaxItems items.
  const std::vector<Item>& Items() const { return items_; }
  // The value of the first item whose key equals key, ignoring the case of
  // the letters a to z; empty text when there is none.
  std::string Value(std::string_view key) const;

 private:
  void ReadItems(TByteSource& source, uint64_t pos, uint32_t count);

  bool exists_ = false;
  int32_t size_ = 0;
  std::vector<Item> items_;
};

}  // namespace vrl
