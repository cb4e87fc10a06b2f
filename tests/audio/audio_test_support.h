#pragma once
// Helpers shared by the audio tests: fixture paths, reference decodes, offline
// rendering and sample comparisons. Audio is interleaved stereo float.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/vrl_audio_library.h"

namespace vrl::test {

using TFrames = std::vector<float>;  // 2 floats per frame

inline size_t FrameCount(const TFrames& f) { return f.size() / 2; }

// tests/data/audio/<name>
std::string AudioFixture(const std::string& name);
// The decoder folder of this build; AddOnPath("flac") is its dec_flac add-on file.
std::string DecoderDir();
std::string AddOnPath(const std::string& name);

// Every frame the decoder (built-in, or the named add-on) gives for the file,
// read straight from the decoder interface without the mixer. Empty when it
// does not open. *length receives the decoder's stated length.
TFrames DecodeFile(const std::string& path, const std::string& addOn = "", int64_t* length = nullptr);

// A 16-bit PCM WAV file read by hand (mono becomes two equal channels): an
// independent reference for lossless decodes.
TFrames ReadPcmWav(const std::string& path);

// vorlamp-render of this build, run with args (a shell command line, files
// quoted by the caller); its exit status. Standard error goes to errFile when
// given, else nowhere.
int RunRenderTool(const std::string& args, const std::string& errFile = "");
// The float frames of a file the tool wrote, after checking its header;
// empty when it is not one.
TFrames ReadFloatWav(const std::string& path);

// Offline rendering: frames frames, syncs dispatched after every chunk.
TFrames Render(TAudioLibrary& library, size_t frames, size_t chunk = 1024);

// Number of samples in a[aFrom..) and b[bFrom..) (frames frames) that differ by more than tolerance.
size_t CountDiffering(const TFrames& a, size_t aFrom, const TFrames& b, size_t bFrom, size_t frames,
                      float tolerance = 0.0f);
// Largest absolute difference over the same ranges.
float MaxDifference(const TFrames& a, size_t aFrom, const TFrames& b, size_t bFrom, size_t frames);
// The shift of b against a (b[i + lag] ~ a[i]) in -maxLag..maxLag that fits best.
int BestLag(const TFrames& a, const TFrames& b, int maxLag);
// Frames whose two samples are both exactly 0, from frame from on.
bool IsSilent(const TFrames& a, size_t from, size_t frames);
float Peak(const TFrames& a, size_t from, size_t frames);

// Runs work on a thread of its own and waits for it at most limit. When it has
// not finished by then, the test fails and the run aborts, so a hang shows as
// a failed test instead of stopping the suite. work must not assert.
void FinishesWithin(std::chrono::seconds limit, const char* what, std::function<void()> work);

}  // namespace vrl::test
