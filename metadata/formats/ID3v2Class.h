#pragma once
// The ID3v2 frame library: reads an ID3v2.3 or ID3v2.4 tag into a list of
// frame objects, one per frame, each of a class that knows its body's layout.
// Read-only. The tag merger takes the text, comment and web-address frames;
// the cover display the picture bytes of an "APIC" frame.
//
// Texts are UTF-8. Binary bodies (pictures, private data, unknown frames) are
// not copied while the tag is read: a frame keeps where its bytes stand and
// copies them when asked, from the source the tag was read from, which must
// still be open then (a TID3v2Class made from a file name keeps its file open
// for as long as it lives).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/formats/UnicodeFileUtils.h"
#include "metadata/vrl_byte_source.h"

namespace vrl {

class TFrameReader;  // a frame body being read; ID3v2Class.cpp

// Text encoding codes as kept: the frame's byte 0 to 3, any other byte 4.
enum : uint8_t {
  kEncodingLatin1 = 0,   // single-byte (Windows-1252 here)
  kEncodingUtf16 = 1,    // UTF-16 with a byte-order mark
  kEncodingUtf16BE = 2,  // UTF-16 big-endian, no mark
  kEncodingUtf8 = 3,
  kEncodingOther = 4,    // read single-byte
};

// The name of an attached-picture type (0 "Other" to 20 "Publisher/Studio
// logotype"); types above 20 name as 0.
std::string_view PictureTypeName(uint8_t type);

// One frame: identifier (four characters) and flags as read.
class TTag {
 public:
  explicit TTag(std::string identifier) : identifier_(std::move(identifier)) {}
  virtual ~TTag() = default;
  TTag(const TTag&) = delete;
  TTag& operator=(const TTag&) = delete;

  const std::string& Identifier() const { return identifier_; }
  uint16_t Flags() const { return flags_; }
  bool Loaded() const { return loaded_; }
  bool Modified() const { return modified_; }

  // Reads the body; false when it cannot be read (a binary body running past
  // the end of the file). The reader stops at the body's end.
  virtual bool ReadBody(TFrameReader& body) = 0;

 private:
  friend class TID3v2Class;
  std::string identifier_;
  uint16_t flags_ = 0;
  bool loaded_ = false;
  bool modified_ = false;
};

// A frame whose body begins with a text encoding byte.
class TEncodingTag : public TTag {
 public:
  using TTag::TTag;
  uint8_t Encoding() const { return encoding_; }
  // The byte order of the last UTF-16 text read: false little-, true big-endian.
  bool BigEndian() const { return bigEndian_; }

 protected:
  std::string ReadEncodedText(TFrameReader& body, int64_t budget);
  void ReadEncoding(TFrameReader& body);

 private:
  uint8_t encoding_ = kEncodingUtf16;
  bool bigEndian_ = false;
};

// Every frame whose identifier begins with "T". Only the first text of the
// body is read (for "TXXX" that is the description).
class TTxxxTag : public TEncodingTag {
 public:
  using TEncodingTag::TEncodingTag;
  const std::string& Text() const { return text_; }
  // "TXXX" only: the value after the description.
  const std::string& Value() const { return value_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string text_, value_;
};

// Every frame whose identifier begins with "W", except "WXXX": the whole body
// as single-byte text.
class TWURLTag : public TTag {
 public:
  using TTag::TTag;
  const std::string& URL() const { return url_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string url_;
};

class TWXXXTag : public TEncodingTag {
 public:
  using TEncodingTag::TEncodingTag;
  const std::string& Description() const { return description_; }
  const std::string& URL() const { return url_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string description_, url_;
};

class TCOMMTag : public TEncodingTag {
 public:
  using TEncodingTag::TEncodingTag;
  const std::string& Language() const { return language_; }  // the three bytes as read
  const std::string& Description() const { return description_; }
  const std::string& Text() const { return text_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string language_, description_, text_;
};

// Bytes of a frame body left where they stand in the source.
class TBodyBytes {
 public:
  uint64_t Size() const { return size_; }
  // A copy of the bytes (fewer if the source has shrunk since).
  std::string Copy() const;

 private:
  friend class TFrameReader;
  TByteSource* source_ = nullptr;
  uint64_t offset_ = 0;
  uint64_t size_ = 0;
};

class TAPICTag : public TEncodingTag {
 public:
  using TEncodingTag::TEncodingTag;
  const std::string& MIMEType() const { return mimeType_; }
  uint8_t PictureType() const { return pictureType_; }  // 0 to 20
  std::string_view PictureTypeName() const { return vrl::PictureTypeName(pictureType_); }
  const std::string& Description() const { return description_; }
  uint64_t PictureSize() const { return picture_.Size(); }
  // A new copy of the picture bytes; the caller owns it.
  std::string CopyPicture() const { return picture_.Copy(); }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string mimeType_, description_;
  uint8_t pictureType_ = 0;
  TBodyBytes picture_;
};

class TPRIVTag : public TTag {
 public:
  using TTag::TTag;
  const std::string& Owner() const { return owner_; }
  const TBodyBytes& Data() const { return data_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string owner_;
  TBodyBytes data_;
};

// Every other identifier: the whole body.
class TUnknownTag : public TTag {
 public:
  using TTag::TTag;
  const TBodyBytes& Data() const { return data_; }
  bool ReadBody(TFrameReader& body) override;

 private:
  TBodyBytes data_;
};

// The ID3v1 block at the end of the file, listed first when present. Its
// identifier is "TAG" and a zero byte.
class TID3v1Tag : public TTag {
 public:
  TID3v1Tag() : TTag(std::string("TAG\0", 4)) {}
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Comment() const { return comment_; }
  uint8_t Genre() const { return genre_; }
  uint8_t Track() const { return track_; }
  bool IsVersion11() const { return version11_; }
  // Reads the 128-byte block; false when it does not begin with "TAG".
  bool ReadBody(TFrameReader& body) override;

 private:
  std::string title_, artist_, album_, year_, comment_;
  uint8_t genre_ = 0, track_ = 0;
  bool version11_ = false;
};

class TID3v2Class {
 public:
  TID3v2Class() = default;
  // Opens fileName (read-only, others may read but not write) and loads it.
  // Throws std::runtime_error when the file cannot be opened or the tag
  // cannot be read (see Load). The file stays open until the object goes.
  explicit TID3v2Class(const std::string& fileName);
  TID3v2Class(const TID3v2Class&) = delete;
  TID3v2Class& operator=(const TID3v2Class&) = delete;

  // Reads the ID3v1 block and the ID3v2 tag of source. False, with every
  // result reset, when a binary frame body (picture, private or unknown
  // frame) runs past the end of the source; true otherwise, also without a
  // tag. Frames copy their bytes from source, which must outlive those copies.
  bool Load(TByteSource& source);

  const std::string& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }
  bool TagFound() const { return tagFound_; }
  // The header's size (syncsafe), plus the extended header's size when there
  // is one; 0 without a tag.
  uint32_t TagSize() const { return tagSize_; }
  // Major version times 256 plus revision ("ID3" 03 00 gives 0x0300); 0
  // without a tag. Frames are read for 0x0300 and above only.
  uint16_t Version() const { return version_; }
  bool ID3v1Present() const { return id3v1Present_; }

  // Far more frames than any tag holds; frames beyond are not read, which
  // keeps a damaged tag from filling memory with tiny frames.
  static constexpr size_t kMaxFrames = 65536;

  // The ID3v1 entry (when present) first, then the ID3v2 frames in file order.
  size_t FrameCount() const { return frames_.size(); }
  const TTag& Frame(size_t index) const { return *frames_.at(index); }

 private:
  void Reset();
  bool ReadID3v1(TByteSource& source);
  bool ReadFrames(TByteSource& source, uint64_t pos, uint64_t framesEnd);
  uint64_t FrameBodySize(TByteSource& source, const uint8_t* header, uint64_t pos, uint64_t framesEnd) const;

  std::unique_ptr<TUnicodeFileStream> stream_;
  std::string fileName_;
  bool modified_ = false;
  bool tagFound_ = false;
  uint32_t tagSize_ = 0;
  uint16_t version_ = 0;
  bool id3v1Present_ = false;
  std::vector<std::unique_ptr<TTag>> frames_;
};

}  // namespace vrl
