#pragma once
// Tvrl_multitag: turns the tags of one audio file into one track record. The
// format table's row for the file's extension chooses which tag kinds are read
// (ID3v1, ID3v2, APE, or the tags that come with an Ogg, FLAC, WMA or MP4
// stream); each kind is read into a record of its own and the records are
// merged field by field, the higher kind winning where both have a value. It also finds an ID3v2 picture
// for the cover display.
//
// Owned by the composer and used on one thread; the readers are kept and
// reused from file to file, so one object reads one file at a time.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/formats/APEtag.h"
#include "metadata/formats/FLACfile.h"
#include "metadata/formats/ID3v1.h"
#include "metadata/formats/ID3v2.h"
#include "metadata/formats/MP4file.h"
#include "metadata/formats/OggFLAC.h"
#include "metadata/formats/OggOpus.h"
#include "metadata/formats/OggVorbis.h"
#include "metadata/formats/WMAfile.h"
#include "metadata/vrl_byte_source.h"
#include "platform/audio/vrl_format_table.h"
#include "playlist/class_track.h"

namespace vrl {

class TID3v2Class;

// UTF-8 tag text as the program keeps it: the text decoded as UTF-8 (one- to
// four-byte sequences), empty when it is not valid UTF-8; then every "&amp;"
// becomes "&" (case-sensitive, one pass).
std::string DecodeTagText(std::string_view text);

// Merges the records of two tag kinds. When exactly one of them has a tag,
// that record is returned whole (values only the other one has are dropped).
// Otherwise a new record takes each text from higher when it is not empty,
// else from lower, and the track number likewise when it is not 0; HasTag is
// true unless artist and title both end up empty. A null record counts as an
// empty one.
TrackRef MergeTracks(TrackRef lower, TrackRef higher);

// Which tag kinds a TagKinds code reads; the later kind of a pair wins.
enum : int32_t {
  kTagKindsID3v1 = 1,
  kTagKindsID3v2 = 2,
  kTagKindsAPE = 3,
  kTagKindsID3v1ID3v2 = 4,
  kTagKindsID3v1APE = 5,
  kTagKindsID3v2APE = 6,
  kTagKindsAll = 7,  // APE over ID3v2 over ID3v1
};

class Tvrl_multitag {
 public:
  // All TagKinds settings start at 0 (nothing read).
  Tvrl_multitag();
  ~Tvrl_multitag();
  Tvrl_multitag(const Tvrl_multitag&) = delete;
  Tvrl_multitag& operator=(const Tvrl_multitag&) = delete;

  // TagKinds code per extension group, as the format table assigns the
  // extensions: ".MP1", ".MP2", ".MP3"; ".AAC"; ".APE"; ".MPC"; ".OFR" and
  // ".OFS"; ".TTA"; ".WV". Codes outside 1 to 7 read nothing.
  void SetTagKindsMpeg(int32_t code) { TagKinds(TTagSource::Mpeg) = code; }
  void SetTagKindsAac(int32_t code) { TagKinds(TTagSource::Aac) = code; }
  void SetTagKindsApe(int32_t code) { TagKinds(TTagSource::Ape) = code; }
  void SetTagKindsMpc(int32_t code) { TagKinds(TTagSource::Mpc) = code; }
  void SetTagKindsOfr(int32_t code) { TagKinds(TTagSource::Ofr) = code; }
  void SetTagKindsTta(int32_t code) { TagKinds(TTagSource::Tta) = code; }
  void SetTagKindsWv(int32_t code) { TagKinds(TTagSource::Wv) = code; }

  // Makes a new current record whose FileName is path and remembers path.
  // False when no regular file exists at path (folders, pipes and devices
  // count as none and are not opened). Otherwise reads the tags the
  // extension asks for and makes their merged record the current one (a
  // record made by reading carries no FileName; the composer sets it), then
  // returns true, whether or not tags were found (that is HasTag). ".WAV",
  // extensions outside every group and codes outside 1 to 7 keep the fresh
  // record. A file that exists but cannot be read gives an empty record.
  // False, with the fresh record, when memory runs out while reading (the
  // readers report damaged files as having no tag).
  bool LoadFile(const std::string& path);
  // The same, reading from source, which holds the file at path already open.
  bool LoadFile(const std::string& path, TByteSource& source);

  // The current record.
  TrackRef Track() const { return track_; }
  const std::string& Path() const { return path_; }

  // For the cover display: reads the ID3v2 tag of the last LoadFile's file
  // again and returns a copy of the bytes of the first picture whose type
  // name (for example "Cover (front)" or "Other") equals typeName exactly;
  // nothing when there is none or the tag cannot be read. Throws
  // std::runtime_error "Cannot open file <path>" when the file cannot be
  // opened.
  std::optional<std::string> GetPicture(const std::string& typeName) const;

 private:
  // The setting of a group (TTagSource::Mpeg to TTagSource::Wv).
  int32_t& TagKinds(TTagSource group) {
    return tagKinds_[static_cast<size_t>(static_cast<int>(group) - static_cast<int>(TTagSource::Mpeg))];
  }

  bool ReadTags(const std::string& path, TByteSource& source);
  TrackRef ReadKinds(int32_t code, TByteSource& source);
  TrackRef ReadId3v1Tags(TByteSource& source);
  TrackRef ReadId3v2Tags(TByteSource& source);
  TrackRef ReadApeTags(TByteSource& source);
  // The tags that come with an Ogg (Vorbis, Opus or FLAC), FLAC, WMA or MP4
  // stream: HasTag is the stream reader's validity test, and the values are
  // copied only when valid.
  TrackRef ReadOggTags(TByteSource& source);
  template <class OggReader>
  TrackRef ReadOggCommentTags(OggReader& reader, TByteSource& source);
  TrackRef ReadFlacTags(TByteSource& source);
  TrackRef ReadWmaTags(TByteSource& source);
  TrackRef ReadMp4Tags(TByteSource& source);
  template <class Reading>
  TrackRef ReadStreamTags(Reading reading);

  std::string path_;
  TrackRef track_;
  std::array<int32_t, kTagGroupCount> tagKinds_{};
  TID3v1 id3v1_;
  TID3v2 id3v2_;
  TAPETag ape_;
  TOggVorbis ogg_;
  TFLACfile flac_;
  TWMAfile wma_;
  TOggOpus opus_;
  TOggFLAC oggFlac_;
  TMP4file mp4_;
  TFileSource file_;  // reused, so its block buffers are allocated once
};

}  // namespace vrl
