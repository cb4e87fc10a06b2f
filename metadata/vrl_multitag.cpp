#include "metadata/vrl_multitag.h"

#include <exception>

#include "metadata/formats/ID3v2Class.h"
#include "metadata/formats/UnicodeFileUtils.h"
#include "metadata/vrl_tag_text.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

// A tag whose artist and title are both empty does not count as a tag.
void ApplyCommonRule(Ttrack& t) {
  if (t.Artist().empty() && t.Title().empty()) t.SetHasTag(false);
}

// Text kept as stored where the format does not say UTF-8 for sure.
std::string StoredText(const std::string& bytes) {
  if (std::optional<std::string> utf8 = DecodeUtf8(bytes)) return *std::move(utf8);
  return Cp1252ToUtf8(bytes);
}

// "(17)Rock" gives "Rock" and "(17)" nothing; numbers are not turned into names.
std::string GenreWithoutReference(std::string text) {
  if (!text.empty() && text[0] == '(') {
    const size_t close = text.find(')');
    if (close != std::string::npos) text.erase(0, close + 1);
  }
  return text;
}

// Copies the frames the record knows, in list order: a later frame with the
// same identifier overwrites an earlier one.
void ApplyFrames(const TID3v2Class& tag, Ttrack& t) {
  bool hasTYER = false;
  std::string tdrc;
  TReplayGain gain, rva2;
  for (size_t i = 0; i < tag.FrameCount(); ++i) {
    const TTag& frame = tag.Frame(i);
    const std::string& id = frame.Identifier();
    if (const auto* text = dynamic_cast<const TTxxxTag*>(&frame)) {
      if (id == "TPE1") t.SetArtist(text->Text());
      else if (id == "TIT2") t.SetTitle(text->Text());
      else if (id == "TALB") t.SetAlbum(text->Text());
      else if (id == "TYER") {
        t.SetYear(text->Text());
        hasTYER = true;
      }
      else if (id == "TDRC") tdrc = text->Text();
      else if (id == "TENC") t.SetEncodedBy(text->Text());
      else if (id == "TRCK") t.SetTrackNumber(ParseTrackNumber(text->Text()));
      else if (id == "TCON") t.SetGenre(GenreWithoutReference(text->Text()));
      else if (id == "TXXX") TakeReplayGainItem(text->Text(), text->Value(), gain);
    } else if (const auto* rva = dynamic_cast<const TUnknownTag*>(&frame); rva && id == "RVA2") {
      const std::string bytes = rva->Data().Copy();
      TakeRva2Frame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), rva2);
    } else if (const auto* comm = dynamic_cast<const TCOMMTag*>(&frame)) {
      // "iTunNORM", "iTunSMPB" and the like hold a media library's machine
      // data (hex numbers), not a comment.
      if (comm->Description().compare(0, 4, "iTun") != 0) t.SetComment(comm->Text());
    } else if (const auto* wxxx = dynamic_cast<const TWXXXTag*>(&frame)) {
      t.SetUrl(wxxx->URL());
    }
  }
  // ID3v2.4 keeps the year in the recording time ("2004-05-06T12:00").
  if ((tag.Version() >> 8) == 4 && !hasTYER) t.SetYear(FirstChars(tdrc, 4));
  // Taggers that write RVA2 mostly write the TXXX values too; those win.
  t.SetGain(gain.Empty() ? rva2 : gain);
}

}  // namespace

std::string DecodeTagText(std::string_view text) {
  std::optional<std::string> utf8 = DecodeUtf8(text);
  if (!utf8) return {};
  std::string out;
  out.reserve(utf8->size());
  constexpr std::string_view kAmp = "&amp;";
  for (size_t i = 0; i < utf8->size();) {
    if (utf8->compare(i, kAmp.size(), kAmp) == 0) {
      out += '&';
      i += kAmp.size();
    } else {
      out += (*utf8)[i++];
    }
  }
  return out;
}

TrackRef MergeTracks(TrackRef lower, TrackRef higher) {
  if (!lower) lower = NewTrack();
  if (!higher) higher = NewTrack();
  if (!higher->HasTag() && lower->HasTag()) return lower;
  if (!lower->HasTag() && higher->HasTag()) return higher;

  TrackRef r = NewTrack();
  r->SetHasTag(true);
  auto pick = [&](const std::string& (Ttrack::*get)() const) {
    const std::string& h = ((*higher).*get)();
    return h.empty() ? ((*lower).*get)() : h;
  };
  r->SetArtist(pick(&Ttrack::Artist));
  r->SetTitle(pick(&Ttrack::Title));
  r->SetAlbum(pick(&Ttrack::Album));
  r->SetYear(pick(&Ttrack::Year));
  r->SetComment(pick(&Ttrack::Comment));
  r->SetGenre(pick(&Ttrack::Genre));
  r->SetUrl(pick(&Ttrack::Url));
  r->SetEncodedBy(pick(&Ttrack::EncodedBy));
  r->SetTrackNumber(higher->TrackNumber() != 0 ? higher->TrackNumber() : lower->TrackNumber());
  r->SetGain(higher->Gain().Empty() ? lower->Gain() : higher->Gain());
  ApplyCommonRule(*r);
  return r;
}

Tvrl_multitag::Tvrl_multitag() : track_(NewTrack()) {}

Tvrl_multitag::~Tvrl_multitag() = default;

bool Tvrl_multitag::LoadFile(const std::string& path) {
  track_ = NewTrack();
  track_->SetFileName(path);
  path_ = path;
  // The existence test comes first: it also keeps pipes and devices, which
  // are no files, from being opened (opening a pipe waits for a writer).
  if (!FileExists(path)) return false;
  if (!file_.Open(path)) {
    TMemorySource unreadable;  // exists, but its bytes cannot be had: no tags
    return ReadTags(path, unreadable);
  }
  const bool ok = ReadTags(path, file_);
  file_.Close();
  return ok;
}

bool Tvrl_multitag::LoadFile(const std::string& path, TByteSource& source) {
  track_ = NewTrack();
  track_->SetFileName(path);
  path_ = path;
  if (!FileExists(path)) return false;
  return ReadTags(path, source);
}

// The readers report a damaged or foreign file as "no tag" rather than
// failing; what could still escape (memory exhaustion) fails the load and
// leaves the fresh record, so one handler here serves every reading.
bool Tvrl_multitag::ReadTags(const std::string& path, TByteSource& source) {
  try {
    const std::string ext = UpperAscii(ExtractFileExt(path));
    const TAudioFormat* format = ext.size() > 1 ? FindAudioFormat(std::string_view(ext).substr(1)) : nullptr;
    const TTagSource tags = format ? format->tags : TTagSource::None;
    TrackRef result;
    switch (tags) {
      case TTagSource::None: return true;
      case TTagSource::OggVorbis: result = ReadOggTags(source); break;
      case TTagSource::Opus: result = ReadOggCommentTags(opus_, source); break;
      case TTagSource::Mp4: result = ReadMp4Tags(source); break;
      case TTagSource::Flac: result = ReadFlacTags(source); break;
      case TTagSource::Wma: result = ReadWmaTags(source); break;
      default: result = ReadKinds(TagKinds(tags), source);
    }
    if (result) track_ = std::move(result);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TrackRef Tvrl_multitag::ReadKinds(int32_t code, TByteSource& source) {
  switch (code) {
    case kTagKindsID3v1: return ReadId3v1Tags(source);
    case kTagKindsID3v2: return ReadId3v2Tags(source);
    case kTagKindsAPE: return ReadApeTags(source);
    case kTagKindsID3v1ID3v2: return MergeTracks(ReadId3v1Tags(source), ReadId3v2Tags(source));
    case kTagKindsID3v1APE: return MergeTracks(ReadId3v1Tags(source), ReadApeTags(source));
    case kTagKindsID3v2APE: return MergeTracks(ReadId3v2Tags(source), ReadApeTags(source));
    case kTagKindsAll: {
      TrackRef upper = MergeTracks(ReadId3v2Tags(source), ReadApeTags(source));
      return MergeTracks(ReadId3v1Tags(source), std::move(upper));
    }
    default: return nullptr;
  }
}

template <class Reading>
TrackRef Tvrl_multitag::ReadStreamTags(Reading reading) {
  TrackRef t = NewTrack();
  reading(*t);
  ApplyCommonRule(*t);
  return t;
}

// Ogg Vorbis, Ogg Opus and FLAC in Ogg keep the same comment fields.
template <class OggReader>
TrackRef Tvrl_multitag::ReadOggCommentTags(OggReader& reader, TByteSource& source) {
  return ReadStreamTags([&](Ttrack& t) {
    reader.Load(source);
    t.SetHasTag(reader.Valid());
    if (!t.HasTag()) return;
    t.SetArtist(reader.Artist());
    t.SetTitle(reader.Title());
    t.SetAlbum(reader.Album());
    t.SetYear(reader.Date());
    t.SetComment(reader.Comment());
    t.SetTrackNumber(reader.Track());
    t.SetGenre(reader.Genre());
    t.SetUrl(reader.Url());
    t.SetEncodedBy(reader.EncodedBy());
    t.SetGain(reader.Gain());
  });
}

// An Ogg file holds Vorbis, Opus or FLAC; its comments are read the same way.
TrackRef Tvrl_multitag::ReadOggTags(TByteSource& source) {
  switch (FindOggCodec(source)) {
    case TOggCodec::Opus: return ReadOggCommentTags(opus_, source);
    case TOggCodec::Flac: return ReadOggCommentTags(oggFlac_, source);
    default: return ReadOggCommentTags(ogg_, source);
  }
}

// MP4 items carry no web address.
TrackRef Tvrl_multitag::ReadMp4Tags(TByteSource& source) {
  return ReadStreamTags([&](Ttrack& t) {
    mp4_.Load(source);
    t.SetHasTag(mp4_.Valid());
    if (!t.HasTag()) return;
    t.SetArtist(mp4_.Artist());
    t.SetTitle(mp4_.Title());
    t.SetAlbum(mp4_.Album());
    t.SetYear(mp4_.Year());
    t.SetComment(mp4_.Comment());
    t.SetTrackNumber(mp4_.Track());
    t.SetGenre(mp4_.Genre());
    t.SetEncodedBy(mp4_.EncodedBy());
    t.SetGain(mp4_.Gain());
  });
}

TrackRef Tvrl_multitag::ReadFlacTags(TByteSource& source) {
  return ReadStreamTags([&](Ttrack& t) {
    flac_.Load(source);
    t.SetHasTag(flac_.Valid());
    if (!t.HasTag()) return;
    t.SetArtist(flac_.Artist());
    t.SetTitle(flac_.Title());
    t.SetAlbum(flac_.Album());
    t.SetYear(flac_.Date());
    t.SetComment(flac_.Comment());
    t.SetGenre(flac_.Genre());
    t.SetUrl(flac_.Url());
    t.SetEncodedBy(flac_.EncodedBy());
    t.SetTrackNumber(flac_.Track());
    t.SetGain(flac_.Gain());
  });
}

// WMA attributes carry no web address and no encoded-by text.
TrackRef Tvrl_multitag::ReadWmaTags(TByteSource& source) {
  return ReadStreamTags([&](Ttrack& t) {
    wma_.Load(source);
    t.SetHasTag(wma_.Valid());
    if (!t.HasTag()) return;
    t.SetArtist(wma_.Artist());
    t.SetTitle(wma_.Title());
    t.SetAlbum(wma_.Album());
    t.SetYear(wma_.Year());
    t.SetComment(wma_.Comment());
    t.SetGenre(wma_.Genre());
    t.SetTrackNumber(wma_.Track());
  });
}

TrackRef Tvrl_multitag::ReadId3v1Tags(TByteSource& source) {
  TrackRef t = NewTrack();
  id3v1_.Load(source);
  t->SetHasTag(id3v1_.Exists());
  if (t->HasTag()) {
    t->SetArtist(id3v1_.Artist());
    t->SetTitle(id3v1_.Title());
    t->SetAlbum(id3v1_.Album());
    t->SetYear(id3v1_.Year());
    t->SetComment(id3v1_.Comment());
    t->SetTrackNumber(id3v1_.Track());
    t->SetGenre(id3v1_.Genre());
  }
  ApplyCommonRule(*t);
  return t;
}

// Tags of version 2.3 and later are read frame by frame; 2.2 tags (and files
// without a tag) by the small reader.
TrackRef Tvrl_multitag::ReadId3v2Tags(TByteSource& source) {
  TrackRef t = NewTrack();
  TID3v2Class tag;
  if (!tag.Load(source)) return t;
  if (tag.Version() >= 0x0300) {
    t->SetHasTag(tag.FrameCount() > 0);
    ApplyFrames(tag, *t);
  } else {
    id3v2_.Load(source);
    t->SetHasTag(id3v2_.Exists());
    if (t->HasTag()) {
      t->SetArtist(id3v2_.Artist());
      t->SetTitle(id3v2_.Title());
      t->SetAlbum(id3v2_.Album());
      t->SetYear(id3v2_.Year());
      t->SetGenre(id3v2_.Genre());
      t->SetComment(DecodeTagText(id3v2_.Comment()));
      t->SetTrackNumber(id3v2_.Track());
      t->SetEncodedBy(id3v2_.Encoder());
      t->SetUrl(id3v2_.Link());
    }
  }
  ApplyCommonRule(*t);
  return t;
}

TrackRef Tvrl_multitag::ReadApeTags(TByteSource& source) {
  TrackRef t = NewTrack();
  ape_.Load(source);
  t->SetHasTag(ape_.Exists());
  if (t->HasTag()) {
    t->SetArtist(DecodeTagText(ape_.Value("ARTIST")));
    t->SetTitle(DecodeTagText(ape_.Value("TITLE")));
    t->SetAlbum(DecodeTagText(ape_.Value("ALBUM")));
    t->SetYear(StoredText(ape_.Value("YEAR")));
    t->SetComment(DecodeTagText(ape_.Value("COMMENT")));
    t->SetTrackNumber(ParseTrackNumber(ape_.Value("TRACK")));
    t->SetGenre(DecodeTagText(ape_.Value("GENRE")));
    t->SetUrl(DecodeTagText(ape_.Value("WWW")));
    t->SetEncodedBy(DecodeTagText(ape_.Value("ENCODEDBY")));
    TReplayGain gain;
    for (const TAPETag::Item& item : ape_.Items()) TakeReplayGainItem(item.key, item.value, gain);
    t->SetGain(gain);
  }
  ApplyCommonRule(*t);
  return t;
}

std::optional<std::string> Tvrl_multitag::GetPicture(const std::string& typeName) const {
  TUnicodeFileStream stream(path_, TUnicodeFileStream::fmOpenRead | TUnicodeFileStream::fmShareDenyWrite);
  TID3v2Class tag;
  if (!tag.Load(stream)) return std::nullopt;
  for (size_t i = 0; i < tag.FrameCount(); ++i) {
    const auto* pic = dynamic_cast<const TAPICTag*>(&tag.Frame(i));
    if (pic && pic->PictureTypeName() == typeName) return pic->CopyPicture();
  }
  return std::nullopt;
}

}  // namespace vrl
