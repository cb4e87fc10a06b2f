// vorlamp-info [--json] FILE...
//
// Prints, for each file, the record the player puts in a playlist row when
// the file is added: the composer's LoadFile and Compose with every tag-kind
// group set to read ID3v1, ID3v2 and APE, or only the path when LoadFile
// fails. Without --json a readable block per file; with --json one array of
// objects keyed like the tabset's track attributes. A path that is missing,
// no regular file (a folder, a pipe: neither is opened) or cannot be read
// (no permission on it or on a folder above it) is reported on standard
// error with the reason; its record holds only the path, and the exit status
// is 1. A cue sheet (or an image with one inside) gives one record per track, each with the part of the
// image it plays ("start" and "end" in samples of the image; end -1 for the
// rest of the image) and the sheet; a sheet without audio tracks is
// reported like a file that cannot be read.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "metadata/vrl_multicomposer.h"
#include "platform/files/vrl_file_handle.h"
#include "platform/files/vrl_files.h"
#include "playlist_files/vrl_sheet_tracks.h"
#include "playlist_files/vrl_tabset_saver.h"

namespace {

using vrl::TrackRef;

constexpr int kAllTagKinds = 7;

// Keyed and ordered like the attributes of a tabset's "track" element.
nlohmann::ordered_json ToJson(const vrl::Ttrack& t) {
  nlohmann::ordered_json o;
  for (const vrl::TTabsetField& f : vrl::TabsetTrackFields()) {
    switch (f.Kind) {
      case vrl::TTabsetField::Flag: o[f.Name] = t.HasTag(); break;
      case vrl::TTabsetField::Text: o[f.Name] = (t.*f.Get)(); break;
      case vrl::TTabsetField::TrackNumber: o[f.Name] = t.TrackNumber(); break;
      case vrl::TTabsetField::Duration: o[f.Name] = t.Duration(); break;
      case vrl::TTabsetField::Path: o[f.Name] = t.FileName(); break;
    }
  }
  if (t.IsPart()) {
    o["start"] = t.StartSample();
    o["end"] = t.EndSample();
    o["sheet"] = t.SheetPath();
  }
  return o;
}

void PrintBlock(const vrl::Ttrack& t) {
  std::cout << "path: " << t.FileName() << "\n"
            << "  valid: " << (t.HasTag() ? "true" : "false") << "\n"
            << "  artist: " << t.Artist() << "\n"
            << "  title: " << t.Title() << "\n"
            << "  album: " << t.Album() << "\n"
            << "  year: " << t.Year() << "\n"
            << "  comment: " << t.Comment() << "\n"
            << "  track: " << int(t.TrackNumber()) << "\n"
            << "  genre: " << t.Genre() << "\n"
            << "  web: " << t.Url() << "\n"
            << "  encodedby: " << t.EncodedBy() << "\n"
            << "  bitrate: " << t.Bitrate() << "\n"
            << "  frequency: " << t.SampleRate() << "\n"
            << "  playtime: " << t.DurationText() << " (" << t.Duration() << " s)\n"
            << "  encoder: " << t.Encoder() << "\n"
            << "  channels: " << t.ChannelMode() << "\n";
  if (t.IsPart())
    std::cout << "  start: " << t.StartSample() << "\n"
              << "  end: " << t.EndSample() << "\n"
              << "  sheet: " << t.SheetPath() << "\n";
}

int Usage() {
  std::cerr << "usage: vorlamp-info [--json] FILE...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Fractional bit rates use the user's decimal separator, as in the player.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "");

  bool json = false;
  std::vector<std::string> paths;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options && arg == "--json") json = true;
    else if (options && arg == "--") options = false;
    else if (options && arg.size() > 1 && arg[0] == '-') return Usage();
    else paths.push_back(arg);
  }
  if (paths.empty()) return Usage();

  vrl::Tvrl_multicomposer composer;
  vrl::Tvrl_multitag& tags = composer.TagReader();
  tags.SetTagKindsMpeg(kAllTagKinds);
  tags.SetTagKindsAac(kAllTagKinds);
  tags.SetTagKindsApe(kAllTagKinds);
  tags.SetTagKindsMpc(kAllTagKinds);
  tags.SetTagKindsOfr(kAllTagKinds);
  tags.SetTagKindsTta(kAllTagKinds);
  tags.SetTagKindsWv(kAllTagKinds);

  int status = 0;
  nlohmann::ordered_json all = nlohmann::ordered_json::array();
  bool first = true;
  auto print = [&](const vrl::Ttrack& track) {
    if (json) {
      all.push_back(ToJson(track));
    } else {
      if (!first) std::cout << "\n";
      PrintBlock(track);
    }
    first = false;
  };
  for (const std::string& path : paths) {
    // The composer reads what it can and leaves out what it cannot; whether
    // the file can be read at all is asked here, so that is never silent.
    vrl::TFileHandle probe;
    const bool readable = probe.Open(path);
    const int error = probe.LastError();
    probe.Close();
    vrl::TTrackArray tracks;
    if (readable && vrl::IsCueSheetPath(path)) {
      tracks = vrl::ExpandPath(path, composer);
      if (tracks.front()->IsPart()) {
        for (const TrackRef& track : tracks) print(*track);
        continue;
      }
    } else if (readable && composer.LoadFile(path)) {
      // An image with a sheet inside gives its tracks.
      for (const TrackRef& track : vrl::ExpandPath(path, composer)) print(*track);
      continue;
    }
    TrackRef track = vrl::NewTrack();
    track->SetFileName(path);
    std::string why;
    if (readable && vrl::IsCueSheetPath(path))
      why = "holds no audio track";
    else if (readable)
      why = "cannot be read";
    else if (error == ENOENT || error == ENOTDIR)
      why = "no such file";
    else if (error == EISDIR || error == EINVAL)
      why = "not a regular file";
    else
      why = "cannot be read (" + vrl::SystemErrorText(error) + ")";
    std::cerr << "vorlamp-info: " << path << ": " << why << "\n";
    status = 1;
    print(*track);
  }
  // Texts that are not valid UTF-8 (a raw vendor string, a path) are
  // written with replacement characters rather than failing the output.
  if (json) std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  std::cout.flush();
  return std::cout.good() ? status : 1;
}
