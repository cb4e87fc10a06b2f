// Cover pictures: embedded in every format that has them (real files from
// their encoders and taggers), else a picture file in the track's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "metadata/vrl_cover_finder.h"
#include "metadata/vrl_multitag.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace vrl::test {
namespace {

std::string Data(const std::string& name) { return std::string(VRL_TEST_DATA_DIR) + "/" + name; }

std::optional<TCoverPicture> Embedded(const std::string& path) {
  TFileSource file;
  if (!file.Open(path)) return std::nullopt;
  return FindEmbeddedCover(file);
}

TEST(Covers, EveryFormatsEmbeddedPictureIsFoundTheFrontCoverFirst) {
  const std::string jpeg = ReadFile(Data("formats/cover.jpg")), png = ReadFile(Data("formats/cover.png"));
  ASSERT_FALSE(jpeg.empty());
  ASSERT_FALSE(png.empty());
  struct Case {
    const char* file;
    const std::string& bytes;
    const char* mime;
  };
  // The FLAC (native and in Ogg), Ogg Vorbis and APE files hold another picture
  // before the front cover.
  const Case cases[] = {
      {"formats/tone_114660.opus", png, "image/png"},      {"formats/tone_114660_opus.ogg", png, "image/png"},
      {"formats/tone_114660_vorbis.ogg", jpeg, "image/jpeg"}, {"formats/tone_114660.flac", jpeg, "image/jpeg"},
      {"formats/tone_114660_aac.m4a", jpeg, "image/jpeg"}, {"formats/tone_114660_alac.m4a", jpeg, "image/jpeg"},
      {"formats/tone_114660.wv", jpeg, "image/jpeg"},      {"formats/tone_114660.mpc", jpeg, "image/jpeg"},
      {"formats/tone_114660_flac.ogg", jpeg, "image/jpeg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::optional<TCoverPicture> picture = Embedded(Data(c.file));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->bytes, c.bytes);
    EXPECT_EQ(picture->mime, c.mime);
  }

  // ID3v2 gives what the tag reader's picture lookup gives.
  Tvrl_multitag tags;
  ASSERT_TRUE(tags.LoadFile(Data("tags/tone_id3v23_cover_id3v1.mp3")));
  const std::optional<std::string> apic = tags.GetPicture("Cover (front)");
  ASSERT_TRUE(apic.has_value());
  const std::optional<TCoverPicture> mp3 = Embedded(Data("tags/tone_id3v23_cover_id3v1.mp3"));
  ASSERT_TRUE(mp3.has_value());
  EXPECT_EQ(mp3->bytes, *apic);

  for (const char* none : {"formats/tone_114660.wma", "formats/piece1.opus", "formats/piece1_aac.m4a",
                           "audio/sweep_a_12007.flac", "audio/sweep_a_12007.mp3"})
    EXPECT_FALSE(Embedded(Data(none)).has_value()) << none;
}

TEST(Covers, FolderPicturesByNameInOrderAndNoOtherImage) {
  TempDir dir;
  const std::string track = dir.Write("track.wav", "RIFF");
  dir.Write("random.jpg", "\xFF\xD8\xFFrandom");
  dir.Write("cover.gif", "GIF89a");
  dir.Write("covers.jpg", "\xFF\xD8\xFFcovers");
  EXPECT_FALSE(FindCover(track).has_value()) << "only the four names count";

  dir.Write("Album.PNG", "\x89PNG\r\n\x1A\nalbum");
  dir.Write("FRONT.jpeg", "\xFF\xD8\xFF front");
  dir.Write("Folder.JPG", "\xFF\xD8\xFF folder");
  struct Step {
    const char* remove;  // before looking
    const char* expected;
    const char* mime;
  };
  const Step steps[] = {{nullptr, "\xFF\xD8\xFF folder", "image/jpeg"},
                        {"Folder.JPG", "\xFF\xD8\xFF front", "image/jpeg"},
                        {"FRONT.jpeg", "\x89PNG\r\n\x1A\nalbum", "image/png"}};
  for (const Step& s : steps) {
    if (s.remove) std::filesystem::remove(dir.File(s.remove));
    const std::optional<TCoverPicture> picture = FindCover(track);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->bytes, s.expected);
    EXPECT_EQ(picture->mime, s.mime);
  }
  // cover before the others; an empty file is passed over.
  dir.Write("cover.png", "");
  dir.Write("COVER.JPEG", "\xFF\xD8\xFF cover");
  EXPECT_EQ(FindCover(track)->bytes, "\xFF\xD8\xFF cover");

  // An embedded picture wins over the folder's.
  const std::string opus = dir.Write("tagged.opus", ReadFile(Data("formats/tone_114660.opus")));
  EXPECT_EQ(FindCover(opus)->bytes, ReadFile(Data("formats/cover.png")));
  EXPECT_FALSE(FindCover(dir.File("missing.mp3")).has_value());
}

TEST(Covers, SizesThatDoNotFitAreNotRead) {
  // FLAC: a front cover claiming 2 GB, then a small "Other" picture.
  auto picture = [](uint32_t type, uint32_t claimed, const std::string& data) {
    return std::string(Bytes().U32BE(type).U32BE(10).Str("image/jpeg").U32BE(0).Zeros(16).U32BE(claimed).Str(data));
  };
  const std::string small = picture(0, 4, "\xFF\xD8\xFFx");
  const std::string huge = picture(3, 0x7FFFFFFF, "\xFF\xD8\xFFy");
  const std::string flac = std::string(Bytes().Str("fLaC").U8(0).U24BE(34).Zeros(34).U8(6).U24BE(huge.size()).Str(huge)
                                           .U8(0x86).U24BE(small.size()).Str(small));
  TMemorySource source(flac);
  const std::optional<TCoverPicture> found = FindEmbeddedCover(source);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->bytes, "\xFF\xD8\xFFx");

  // APE: a "Cover Art (Front)" item whose size runs past the tag.
  Bytes item;
  item.U32LE(0x7FFFFFF0).U32LE(2).Str("Cover Art (Front)").U8(0).Str("f.jpg").U8(0).Str("\xFF\xD8\xFF");
  const std::string items = item;
  const std::string ape = std::string(Bytes().Str("audio").Str(items).Str("APETAGEX").U32LE(2000).U32LE(items.size() + 32)
                                          .U32LE(1).U32LE(0).Zeros(8));
  TMemorySource apeSource(ape);
  EXPECT_FALSE(FindEmbeddedCover(apeSource).has_value());
}

}  // namespace
}  // namespace vrl::test
