// vorlamp-render [--overlap MS] [--no-fade] [--replaygain MODE] [--preamp DB]
//                [--fallback DB] [--no-clip-prevention] OUT FILE...
//
// Plays the files through the engine on the offline device, chaining them as
// the player chains a playlist in Default mode (the next file after each
// OnNextStarted, Stop at OnQueueEnd), and writes what the output would have
// played to OUT (WAV, float, stereo, 44100 Hz; "-" for standard output). A
// file that cannot be played is named on standard error and skipped: the
// next one starts once the output has fallen silent. A cue sheet plays its
// tracks, each its part of the image, in sheet order. Exit status: 0 done, 1 a
// file could not be played or OUT not written, 2 wrong arguments.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/vrl_bass_fader.h"
#include "audio/vrl_notice_queue.h"
#include "metadata/vrl_multicomposer.h"
#include "metadata/vrl_replaygain.h"
#include "playlist_files/vrl_playlist_cue.h"
#include "playlist_files/vrl_sheet_tracks.h"
#include "tools/vorlamp-render/vrl_wav_writer.h"

namespace {

constexpr size_t kChunkFrames = 1024;

// One thing to play: a file, or a part of one, and its loudness values.
struct TItem {
  std::string name;
  vrl::TPlayRange range;
  vrl::TReplayGain gain;
};

// The files in order, each cue sheet replaced by its tracks; a sheet that
// cannot be read is named on standard error and left out.
std::vector<TItem> PlayItems(const std::vector<std::string>& paths, int& status) {
  std::vector<TItem> items;
  for (const std::string& path : paths) {
    if (!vrl::IsCueSheetPath(path)) {
      items.push_back({path, {}, {}});
      continue;
    }
    try {
      vrl::Tvrl_playlist_cue sheet(&vrl::ImageSampleRate);
      sheet.ReadPlaylist(path);
      for (const vrl::TrackRef& part : sheet.Tracks()) items.push_back({part->FileName(), vrl::PlayRangeOf(*part), {}});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorlamp-render: %s\n", e.what());
      status = 1;
    }
  }
  return items;
}

// The folder of this executable: its decoder folder lies beside it.
std::string ProgramFolder(const char* argv0) {
  std::error_code ec;
#ifdef __linux__
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
#else
  std::filesystem::path self;
  ec = std::make_error_code(std::errc::not_supported);
#endif
  if (ec) self = std::filesystem::absolute(argv0, ec);
  return ec ? std::string(".") : self.parent_path().string();
}

constexpr const char* kUsage =
    "usage: vorlamp-render [--overlap MS] [--no-fade] [--replaygain off|track|album|auto]\n"
    "                      [--preamp DB] [--fallback DB] [--no-clip-prevention] OUT FILE...\n";

// The loudness values of each file as the player reads them from its tags.
void ReadGains(std::vector<TItem>& items) {
  vrl::Tvrl_multicomposer composer;
  vrl::Tvrl_multitag& tags = composer.TagReader();
  for (auto set : {&vrl::Tvrl_multitag::SetTagKindsMpeg, &vrl::Tvrl_multitag::SetTagKindsAac,
                   &vrl::Tvrl_multitag::SetTagKindsApe, &vrl::Tvrl_multitag::SetTagKindsMpc,
                   &vrl::Tvrl_multitag::SetTagKindsOfr, &vrl::Tvrl_multitag::SetTagKindsTta,
                   &vrl::Tvrl_multitag::SetTagKindsWv})
    (tags.*set)(vrl::kTagKindsAll);
  for (TItem& item : items)
    if (composer.LoadFile(item.name)) item.gain = composer.Compose()->Gain();
}

// A number of dB from lo to hi, else nothing.
std::optional<float> ParseDb(const char* text, float lo, float hi) {
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (end == text || *end != '\0' || !(v >= lo && v <= hi)) return std::nullopt;
  return v;
}

int Usage() {
  std::fputs(kUsage, stderr);
  std::fputs("Try 'vorlamp-render --help' for more information.\n", stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(
      "\n"
      "Plays each FILE in turn through the player's engine on an offline device,\n"
      "as the player plays a playlist, and writes what the output would have\n"
      "played to OUT as a WAV file (32-bit float, stereo, 44100 Hz). Add-on\n"
      "decoders are taken from the folder \"decoder\" beside this program.\n"
      "\n"
      "  --overlap MS  how files follow each other, MS from 0 to 600000: above 100\n"
      "                the next file starts MS milliseconds before the current one\n"
      "                ends and the two crossfade over that time; 100 or less, the\n"
      "                next starts where the current one ends (0, the default:\n"
      "                sample-exact, without a gap)\n"
      "  --no-fade     no fading where files change: with an overlap both play at\n"
      "                full volume until the current one ends\n"
      "  --replaygain MODE  loudness gains from the files' tags, as the player\n"
      "                applies them: off (the default), track, album, or auto\n"
      "                (album gain, as for a playlist in order)\n"
      "  --preamp DB   added to tagged gains, -15 to 15 (default 0)\n"
      "  --fallback DB the gain of files without loudness tags, -15 to 15\n"
      "                (default 0)\n"
      "  --no-clip-prevention  let a gain lift a file's tagged peak beyond full\n"
      "                scale (the output still clips at full scale)\n"
      "  --help        print this help and exit\n"
      "  OUT           the WAV file to write; it replaces a file of that name only\n"
      "                once complete (a symbolic link is followed, a folder,\n"
      "                device or pipe is refused); \"-\" writes to standard output\n"
      "  FILE          audio files, played in the order given; a cue sheet plays\n"
      "                its tracks\n"
      "\n"
      "A file that cannot be played is named on standard error and skipped; the\n"
      "next one starts once the output has fallen silent.\n"
      "\n"
      "Exit status: 0 every file played and OUT written; 1 a file could not be\n"
      "played or OUT could not be written; 2 wrong arguments.\n",
      stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int overlap = 0;
  bool fade = true;
  vrl::TReplayGainSettings loudness;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      return Help();
    } else if (a == "--overlap" && i + 1 < argc) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || v < 0 || v > 600000) return Usage();
      overlap = static_cast<int>(v);
    } else if (a == "--no-fade") {
      fade = false;
    } else if (a == "--replaygain" && i + 1 < argc) {
      const std::string mode = argv[++i];
      if (mode == "off") loudness.Mode = vrl::TReplayGainMode::Off;
      else if (mode == "track") loudness.Mode = vrl::TReplayGainMode::Track;
      else if (mode == "album") loudness.Mode = vrl::TReplayGainMode::Album;
      else if (mode == "auto") loudness.Mode = vrl::TReplayGainMode::Auto;
      else return Usage();
    } else if ((a == "--preamp" || a == "--fallback") && i + 1 < argc) {
      const std::optional<float> db = ParseDb(argv[++i], -15.0f, 15.0f);
      if (!db) return Usage();
      (a == "--preamp" ? loudness.PreampDb : loudness.FallbackDb) = *db;
    } else if (a == "--no-clip-prevention") {
      loudness.PreventClipping = false;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) return Usage();
  const std::string out = args[0];
  int status = 0;
  std::vector<TItem> files = PlayItems(std::vector<std::string>(args.begin() + 1, args.end()), status);
  if (loudness.Mode != vrl::TReplayGainMode::Off) ReadGains(files);
  // Files play in order, as in a playlist that is not shuffled.
  auto factor = [&](size_t i) {
    return loudness.Mode == vrl::TReplayGainMode::Off ? 1.0f : vrl::ReplayGainFactor(files[i].gain, loudness, false);
  };

  vrl::TNoticeQueue window;
  vrl::Tbassfader engine(window, vrl::kOfflineDevice);
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t cursor = 0;
  size_t resumeAt = kNone;  // the file to open once the output is silent
  bool queueEnded = false;
  auto setNextAfter = [&](size_t i) {
    if (i + 1 < files.size())
      engine.SetNextFile(files[i + 1].name, files[i + 1].range, factor(i + 1));
    else
      engine.SetNextFile({});
  };
  auto cannotPlay = [&](const std::string& name) {
    std::fprintf(stderr, "vorlamp-render: cannot play %s\n", name.c_str());
    status = 1;
  };
  // Opens the first playable file from index i on, naming each one that fails.
  auto startFrom = [&](size_t i) {
    for (; i < files.size(); ++i) {
      setNextAfter(i);
      if (engine.Open(files[i].name, 0, true, files[i].range, factor(i)) && engine.GetStatus() != 0) {
        cursor = i;
        return;
      }
      cannotPlay(files[i].name);
    }
  };
  engine.SetOnNextStarted([&](vrl::Tbassfader& e, const std::string& name) {
    ++cursor;
    // A file that is missing leaves the engine on the previous one; one that
    // cannot be decoded leaves it without a stream.
    if (e.CurrentFile() != name || e.GetStatus() == 0) {
      cannotPlay(name);
      resumeAt = cursor + 1;
    } else {
      resumeAt = kNone;
    }
    setNextAfter(cursor);
  });
  // An address that could not be opened (its opening ends after Open).
  engine.SetOnOpenFailed([&](vrl::Tbassfader&, const std::string& name) {
    cannotPlay(name);
    resumeAt = cursor + 1;
  });
  engine.SetOnQueueEnd([&](vrl::Tbassfader& e) {
    e.Stop(0);
    queueEnded = true;
  });
  engine.SetTransition(overlap, true, fade);
  engine.SetPluginFolder(ProgramFolder(argv[0]) + "/decoder");
  // No window to keep answering: files on any mount open in the call, so
  // that every join is prepared in time and the output never depends on a
  // worker's timing.
  engine.SetOpensSlowly({});

  vrl::TWavWriter wav(out, engine.Library().Rate());
  if (!wav.Open()) {
    std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
    return 1;
  }
  startFrom(0);
  std::vector<float> chunk(kChunkFrames * 2);
  vrl::TAudioLibrary& lib = engine.Library();
  // Render until nothing is audible, no transition is pending and no file is
  // left to start after one that could not be played.
  for (;;) {
    // An address opens on the engine's worker; the rendering waits for it
    // rather than write silence meanwhile.
    while (engine.Opening()) {
      window.WaitForNotice(std::chrono::milliseconds(50));
      window.Pump(engine);
    }
    lib.Render(chunk.data(), kChunkFrames);
    if (!wav.Append(chunk.data(), kChunkFrames)) {
      std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
      return 1;
    }
    lib.DispatchSyncs();
    const bool handled = window.Pump(engine) > 0;
    if (handled || lib.AudibleCount() != 0) continue;
    if (resumeAt != kNone) {
      startFrom(std::exchange(resumeAt, kNone));
      continue;
    }
    if (queueEnded || engine.GetStatus() == 0) break;
  }
  if (!wav.Finish()) {
    std::fprintf(stderr, "vorlamp-render: %s\n", wav.Error().c_str());
    return 1;
  }
  return status;
}
