#include "metadata/vrl_cover_finder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "metadata/formats/ID3v2Class.h"
#include "metadata/formats/MP4file.h"
#include "metadata/formats/OggFLAC.h"
#include "metadata/formats/vrl_ogg_packets.h"
#include "metadata/formats/vrl_tag_locators.h"
#include "platform/files/vrl_files.h"
#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr uint32_t kFrontCover = 3;

// A candidate: the first picture seen, replaced only by the first front cover.
struct TPick {
  std::optional<TCoverPicture> picture;
  bool front = false;
  bool Done() const { return front; }
  void Offer(std::string bytes, std::string mime, bool isFront) {
    if (bytes.empty() || (picture && (front || !isFront))) return;
    picture = TCoverPicture{std::move(bytes), std::move(mime)};
    front = isFront;
  }
};

std::string SniffMime(std::string_view bytes, std::string declared) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xFF\xD8\xFF", 3) == 0) return "image/jpeg";
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1A\n", 8) == 0) return "image/png";
  return declared;
}

std::string ReadRange(TByteSource& source, uint64_t at, uint64_t size) {
  if (size == 0 || size > kMaxCoverBytes) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  if (source.ReadAt(at, bytes.data(), bytes.size()) != bytes.size()) return {};
  return bytes;
}

// A FLAC PICTURE block body: type, MIME type, description, four numbers, data.
void OfferFlacPicture(TByteSource& source, uint64_t at, uint64_t end, TPick& pick) {
  TByteCursor c(source, at);
  const uint32_t type = c.U32BE();
  const uint32_t mimeLength = c.U32BE();
  if (!c.Ok() || mimeLength > end - c.Tell()) return;
  std::string mime = c.ReadBytes(mimeLength);
  const uint32_t descriptionLength = c.U32BE();
  if (!c.Ok() || descriptionLength > end - c.Tell() || !c.Skip(descriptionLength) || !c.Skip(16)) return;
  const uint32_t size = c.U32BE();
  if (!c.Ok() || size > end - c.Tell()) return;
  std::string bytes = ReadRange(source, c.Tell(), size);
  std::string sniffed = SniffMime(bytes, std::move(mime));
  pick.Offer(std::move(bytes), std::move(sniffed), type == kFrontCover);
}

void FindId3v2(TByteSource& source, TPick& pick) {
  TID3v2Class tag;
  if (!tag.Load(source)) return;
  for (size_t i = 0; i < tag.FrameCount() && !pick.Done(); ++i) {
    const auto* apic = dynamic_cast<const TAPICTag*>(&tag.Frame(i));
    if (!apic || apic->PictureSize() == 0 || apic->PictureSize() > kMaxCoverBytes) continue;
    std::string bytes = apic->CopyPicture();
    std::string mime = SniffMime(bytes, apic->MIMEType());
    pick.Offer(std::move(bytes), std::move(mime), apic->PictureType() == kFrontCover);
  }
}

void FindFlac(TByteSource& source, uint64_t start, TPick& pick) {
  uint8_t marker[4];
  if (source.ReadAt(start, marker, 4) != 4 || std::memcmp(marker, "fLaC", 4) != 0) return;
  uint64_t at = start + 4;
  for (int blocks = 0; blocks < 4096 && !pick.Done(); ++blocks) {
    uint8_t h[4];
    if (source.ReadAt(at, h, 4) != 4) return;
    const uint64_t body = at + 4, end = body + GetU24BE(h + 1);
    if (end > source.Size()) return;
    if ((h[0] & 0x7F) == 6) OfferFlacPicture(source, body, end, pick);
    if (h[0] & 0x80) return;  // the last metadata block
    at = end;
  }
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  for (char ch : text) {
    int v = ch >= 'A' && ch <= 'Z'   ? ch - 'A'
            : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
            : ch >= '0' && ch <= '9' ? ch - '0' + 52
            : ch == '+'              ? 62
            : ch == '/'              ? 63
                                     : -1;
    if (v < 0) {
      if (ch == '=') break;
      continue;
    }
    buffer = buffer << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(buffer >> bits & 0xFF));
    }
  }
  return out;
}

// A Vorbis comment list from the cursor's position, item by item:
// METADATA_BLOCK_PICTURE values are base64 FLAC PICTURE blocks. Stated sizes
// beyond sourceSize cannot be there and are not allocated.
void FindPictureComments(TOggPacketCursor& cursor, uint64_t sourceSize, TPick& pick) {
  constexpr std::string_view kKey = "METADATA_BLOCK_PICTURE=";
  constexpr uint64_t kMaxItem = kMaxCoverBytes / 3 * 4 + 4096;
  uint8_t number[4];
  if (!cursor.Read(number, 4) || !cursor.Skip(GetU32LE(number)) || !cursor.Read(number, 4)) return;
  const uint32_t count = GetU32LE(number);
  for (uint32_t i = 0; i < count && !pick.Done(); ++i) {
    if (!cursor.Read(number, 4)) return;
    const uint32_t length = GetU32LE(number);
    std::string key(std::min<size_t>(length, kKey.size()), '\0');
    if (!cursor.Read(key.data(), key.size())) return;
    const uint64_t rest = length - key.size();
    if (UpperAscii(key) != kKey || rest > kMaxItem || rest > sourceSize) {
      if (!cursor.Skip(rest)) return;
      continue;
    }
    std::string text(static_cast<size_t>(rest), '\0');
    if (!cursor.Read(text.data(), text.size())) return;
    TMemorySource block(DecodeBase64(text));
    OfferFlacPicture(block, 0, block.Size(), pick);
  }
}

// FLAC in Ogg: after the mapping header, each header packet is one metadata
// block; PICTURE blocks and the comments' pictures both count.
void FindOggFlac(TOggPacketCursor& cursor, uint64_t sourceSize, TPick& pick) {
  for (int i = 0; i < TOggFLAC::kMaxHeaderPackets && !pick.Done() && cursor.NextPacket(); ++i) {
    uint8_t h[4];
    if (!cursor.Read(h, sizeof h) || h[0] == 0xFF) return;  // 0xFF: the first audio frame
    const uint32_t size = GetU24BE(h + 1);
    if ((h[0] & 0x7F) == 6 && size <= kMaxCoverBytes + 4096 && size <= sourceSize) {
      std::string body(size, '\0');
      if (!cursor.Read(body.data(), body.size())) return;
      TMemorySource block(body);
      OfferFlacPicture(block, 0, block.Size(), pick);
    } else if ((h[0] & 0x7F) == 4) {
      FindPictureComments(cursor, sourceSize, pick);
    }
    if (h[0] & 0x80) return;  // the last metadata block
  }
}

// The header packets of an Ogg Vorbis, Opus or FLAC stream.
void FindOgg(TByteSource& source, uint64_t start, TPick& pick) {
  const TOggCodec codec = FindOggCodec(source);
  if (codec == TOggCodec::Unknown) return;
  TOggPacketCursor cursor(source);
  if (!cursor.Start(start)) return;
  if (codec == TOggCodec::Flac) return FindOggFlac(cursor, source.Size(), pick);
  uint8_t head[8];
  const size_t headSize = codec == TOggCodec::Vorbis ? 7 : 8;
  if (!cursor.NextPacket() || !cursor.Read(head, headSize)) return;
  if (codec == TOggCodec::Vorbis ? head[0] != 3 || std::memcmp(head + 1, "vorbis", 6) != 0
                                 : std::memcmp(head, "OpusTags", 8) != 0)
    return;
  FindPictureComments(cursor, source.Size(), pick);
}

// APEv2 items "Cover Art (Front)" and the like: a file name, a zero byte and
// the picture.
void FindApe(TByteSource& source, TPick& pick) {
  const TAPELocation ape = LocateAPE(source);
  if (!ape.Exists || ape.Size < TAPELocation::kFooterSize || ape.Size > ape.TagEnd) return;
  const uint64_t end = ape.TagEnd - TAPELocation::kFooterSize;
  TByteCursor c(source, ape.TagEnd - ape.Size);
  for (uint32_t i = 0; i < ape.ItemCount && !pick.Done() && c.Ok() && c.Tell() + 8 <= end; ++i) {
    const uint32_t size = c.U32LE();
    c.Skip(4);  // flags
    std::string key;
    for (char ch; c.Ok() && c.Tell() < end && (ch = static_cast<char>(c.U8())) != 0 && key.size() < 256;) key += ch;
    const uint64_t value = c.Tell();
    if (!c.Ok() || size > end - value) return;
    const std::string upper = UpperAscii(key);
    if (upper.rfind("COVER ART (", 0) == 0 && size <= kMaxCoverBytes + 256) {
      std::string bytes = ReadRange(source, value, size);
      const size_t zero = bytes.find('\0');
      if (zero != std::string::npos && zero < 256) {
        bytes.erase(0, zero + 1);
        std::string mime = SniffMime(bytes, "");
        pick.Offer(std::move(bytes), std::move(mime), upper == "COVER ART (FRONT)");
      }
    }
    c.Seek(value + size);
  }
}

void FindMp4(TByteSource& source, TPick& pick) {
  uint8_t h[8];
  if (source.ReadAt(0, h, 8) != 8 || std::memcmp(h + 4, "ftyp", 4) != 0) return;
  TMP4file mp4;
  if (!mp4.Load(source) || mp4.CoverSize() == 0) return;
  std::string bytes = ReadRange(source, mp4.CoverOffset(), mp4.CoverSize());
  std::string mime = SniffMime(bytes, mp4.CoverIsPng() ? "image/png" : "image/jpeg");
  pick.Offer(std::move(bytes), std::move(mime), true);
}

std::optional<TCoverPicture> ReadPictureFile(const std::filesystem::path& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxCoverBytes) return std::nullopt;
  TFileSource file;
  if (!file.Open(path.string())) return std::nullopt;
  std::string bytes = ReadRange(file, 0, file.Size());
  if (bytes.empty()) return std::nullopt;
  std::string mime = SniffMime(bytes, "");
  return TCoverPicture{std::move(bytes), std::move(mime)};
}

}  // namespace

std::optional<TCoverPicture> FindEmbeddedCover(TByteSource& source) {
  TPick pick;
  const TID3v2Location id3v2 = LocateID3v2(source);
  if (id3v2.Exists) FindId3v2(source, pick);
  if (!pick.Done()) FindFlac(source, id3v2.Size, pick);
  if (!pick.Done()) FindOgg(source, id3v2.Size, pick);
  if (!pick.Done()) FindMp4(source, pick);
  if (!pick.Done()) FindApe(source, pick);
  return pick.picture;
}

std::optional<TCoverPicture> FindFolderCover(const std::string& trackPath) {
  namespace fs = std::filesystem;
  static constexpr std::array<std::string_view, 4> kNames = {"COVER", "FOLDER", "FRONT", "ALBUM"};
  static constexpr std::array<std::string_view, 3> kExtensions = {".JPG", ".JPEG", ".PNG"};
  std::error_code ec;
  const fs::path folder = fs::path(trackPath).parent_path();
  std::vector<std::pair<size_t, fs::path>> found;  // rank, path
  constexpr int kMaxEntries = 100000;  // a huge folder is not read to its end
  int seen = 0;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end && seen < kMaxEntries;
       it.increment(ec), ++seen) {
    const std::string upper = UpperAscii(it->path().filename().string());
    for (size_t n = 0; n < kNames.size(); ++n)
      for (size_t e = 0; e < kExtensions.size(); ++e)
        if (upper.size() == kNames[n].size() + kExtensions[e].size() && upper.rfind(kNames[n], 0) == 0 &&
            upper.compare(kNames[n].size(), std::string::npos, kExtensions[e]) == 0 && it->is_regular_file(ec))
          found.emplace_back(n * kExtensions.size() + e, it->path());
  }
  std::sort(found.begin(), found.end());
  for (const auto& [rank, path] : found)
    if (std::optional<TCoverPicture> picture = ReadPictureFile(path)) return picture;
  return std::nullopt;
}

std::optional<TCoverPicture> FindCover(const std::string& trackPath) {
  // Pipes and devices are no track files: opening one could wait forever.
  if (!FileExists(trackPath)) return std::nullopt;
  TFileSource file;
  if (file.Open(trackPath)) {
    if (std::optional<TCoverPicture> embedded = FindEmbeddedCover(file)) return embedded;
  }
  return FindFolderCover(trackPath);
}

}  // namespace vrl
