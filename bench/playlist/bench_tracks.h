#pragma once
// Tracks for the playlist benchmarks: every field filled with texts of the
// length real tags have.

#include <cstdint>
#include <string>

#include "playlist/class_track.h"

namespace vrl::bench {

inline TTrackArray MakeTracks(int32_t n) {
  TTrackArray tracks;
  tracks.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const std::string num = std::to_string(i);
    TrackRef t = NewTrack();
    t->SetHasTag(true);
    t->SetArtist("Artist Name " + num);
    t->SetTitle("A Track Title Of Some Length " + num);
    t->SetAlbum("Album Title " + std::to_string(i / 12));
    t->SetYear("2007");
    t->SetComment("Ripped from the original CD");
    t->SetTrackNumber(i % 12 + 1);
    t->SetGenre("Alternative Rock");
    t->SetUrl("http://www.example.com/artists/" + num);
    t->SetEncodedBy("LAME 3.97");
    t->SetBitrate("192");
    t->SetSampleRate("44100");
    t->SetDurationText("00:04:05");
    t->SetDuration(245);
    t->SetEncoder("LAME3.97");
    t->SetChannelMode("Joint Stereo");
    t->SetFileName("/home/listener/Music/Artist Name " + num + "/Album Title " + std::to_string(i / 12) + "/" +
                   std::to_string(i % 12 + 1) + " - A Track Title Of Some Length " + num + ".mp3");
    tracks.push_back(std::move(t));
  }
  return tracks;
}

// Tracks as the window benchmark restores them: 500 artists, 12 tracks per
// album, distinct titles and paths under root, the technical texts all alike.
inline TTrackArray MakeLibraryTracks(int32_t n, const std::string& root = "/music/") {
  TTrackArray tracks;
  tracks.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    TrackRef t = NewTrack();
    t->SetHasTag(true);
    t->SetArtist("Artist " + std::to_string(i % 500));
    t->SetTitle("A title of track " + std::to_string(i));
    t->SetAlbum("Album " + std::to_string(i / 12));
    t->SetYear("1999");
    t->SetGenre("Rock");
    t->SetBitrate("192");
    t->SetSampleRate("44100");
    t->SetDurationText("00:03:25");
    t->SetDuration(205);
    t->SetFileName(root + "artist " + std::to_string(i % 500) + "/album/track " + std::to_string(i) + ".mp3");
    tracks.push_back(std::move(t));
  }
  return tracks;
}

}  // namespace vrl::bench
