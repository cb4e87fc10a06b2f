#pragma once
// The audio library: output devices, decoded streams with volumes and slides,
// syncs and add-on decoders, addressed by 32-bit handles (0 = none or failure).
//
// A stream's "bytes" are its frames of the output format (float, stereo, at the
// rate given to Init) times 8; only the conversions below interpret them.
//
// Threads: every operation may be called from any thread; the engine calls
// them from its window thread. Sync procedures run on the library's dispatcher
// thread (live devices) or inside DispatchSyncs (the offline device), never in
// the output callback, which only mixes, applies volumes and counts sync fires.
//
// Locks: operations that change something take the command lock for their
// whole run, long parts included (linking a gapless join, loading an add-on),
// and one after the other; only opening a file or address runs outside it
// (it takes the lock to list the decoders and to add the stream), so a
// connection that waits on a slow server holds up no other operation. The output
// callback never takes it: it takes only the mix lock, which operations and
// queries hold for short, bounded steps (no decoding, waiting, joining or
// device calls). So a slow operation cannot make the output miss its deadline.
//
// Sync fires are never lost: each is counted on its sync until the dispatcher
// runs its procedure, in the order the fires happened (repeated fires of one
// sync that wait together run one after the other, in the place of the first).
// Fires of a sync that is removed, or of a stream that is freed, before they
// are dispatched still run.
//
// De-click ramps: a stream that starts, stops, pauses, resumes, jumps or
// changes volume at once while audible is ramped over about 5 ms. The ramp is
// not a slide: IsSliding and IsActive do not see it. A stream started by a
// chain (see SetSyncChain) starts at its volume with no ramp, so that joins
// stay sample-exact.
//
// Gapless joins of files at another rate than the device's: a chain on an end
// sync that starts the next stream at once (no slide) makes the next stream
// continue the resampling of the one it follows when both have the same input
// rate and channel count and exact lengths, and replaces the last frames of the
// one it follows with how they sound joined, so the join is as clean as the
// inside of one file. Removing the chain gives the decoded end back.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/audio/vrl_open_guard.h"

namespace vrl {

class TAudioStream;
class TDecoderModule;
class TOutputDevice;
struct TMixerChannel;
struct TMixerSync;

using TStreamHandle = uint32_t;
using TSyncHandle = uint32_t;
using TAddOnHandle = uint32_t;

// Device numbers for Init.
constexpr int kNoSoundDevice = 0;   // clocked null output: plays in real time, heard by nobody
constexpr int kDefaultDevice = 1;   // the system's default output (SDL)
constexpr int kOfflineDevice = -2;  // no clock: the owner calls Render and DispatchSyncs

enum class TChannelActivity : int { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

enum class TSyncType : int {
  Position = 0,  // param: byte position; fires when playback reaches it
  End = 2,       // fires when the stream has played its last frame
};

// Sync procedure: the sync, the stream it fired on, a data word (0) and the
// user value given to SetSync.
using TSyncProc = void (*)(TSyncHandle sync, TStreamHandle stream, uint32_t data, void* user);

// A stream to start in the very frame a sync fires (see SetSyncChain).
struct TChainStart {
  TStreamHandle next = 0;
  float startVolume = 1.0f;   // next's volume at its first frame
  float targetVolume = 1.0f;  // slid to over slideMs; with 0 next starts at targetVolume
  uint32_t slideMs = 0;
  int64_t slideFrames = -1;  // when 0 or more, the slide's exact length in frames, in place of slideMs
  bool fadeOutSource = false;  // slide the stream the sync is on to a stop over slideMs
};

class TAudioLibrary {
 public:
  TAudioLibrary();
  ~TAudioLibrary();  // closes (see Close), frees every add-on
  // Stops the device and the sync dispatcher and frees every stream: no sync
  // procedure runs after it returns, and streams can no longer be created
  // (an opening still running then gives up its stream). For an owner that
  // goes while another thread may still hold the library, stuck in an
  // opening. Closing twice does nothing more.
  void Close();
  TAudioLibrary(const TAudioLibrary&) = delete;
  TAudioLibrary& operator=(const TAudioLibrary&) = delete;

  // Opens an output device (see the device numbers) at rate frames per second.
  // False when the device cannot be opened; streams then cannot be created.
  bool Init(int device, uint32_t rate);
  // Why the last Init failed, in a few words; empty after a successful one.
  std::string InitError() const;
  // Starts the device's clock (live devices).
  bool Start();
  uint32_t Rate() const { return rate_; }

  // Add-on decoders. Loading makes an add-on's formats available to streams
  // created afterwards; freeing withdraws it, but streams already decoding
  // with it keep it loaded until they are freed.
  TAddOnHandle PluginLoad(const std::string& path);
  bool PluginFree(TAddOnHandle addOn);

  // A stream from a file or a network address, stopped at frame 0; 0 when no
  // decoder accepts it. Network addresses: their scheme in any case
  // ("HTTP://" works); reads time out after a few seconds; they cannot seek.
  // A guard (see TOpenGuard) can end the opening early (for a file, not
  // while the system holds it up in the open call itself).
  TStreamHandle StreamCreateFile(const std::string& path, const TOpenGuard* guard = nullptr);
  TStreamHandle StreamCreateUrl(const std::string& url, const TOpenGuard* guard = nullptr);
  // A stream of a part of a file: its frames (at the rate given to Init) from
  // first up to, not including, end (-1: the file's end). Its position 0 is
  // the file's frame first, its length the part's; it seeks within the part
  // and ends at end. 0 when the file cannot be decoded or seeked to first.
  TStreamHandle StreamCreateFilePart(const std::string& path, int64_t first, int64_t end,
                                     const TOpenGuard* guard = nullptr);
  // Frees the stream with its syncs and any chain that would start it.
  bool StreamFree(TStreamHandle stream);

  // Starts or resumes; with restart from frame 0. A stream that has played to
  // its end stays at its end unless restart is given.
  bool ChannelPlay(TStreamHandle stream, bool restart);
  bool ChannelPause(TStreamHandle stream);  // false when not playing
  bool ChannelStop(TStreamHandle stream);   // keeps the position
  TChannelActivity ChannelIsActive(TStreamHandle stream) const;  // Stopped for an unknown handle
  // True once the stream has been played (by ChannelPlay or a chain).
  bool ChannelHasStarted(TStreamHandle stream) const;

  // Volume 0.0 .. 1.0 (linear gain). Setting it ends a running slide.
  bool ChannelSetVolume(TStreamHandle stream, float volume);
  float ChannelGetVolume(TStreamHandle stream) const;
  // A fixed linear factor (a loudness gain, 0 or more, 1 unless set) that
  // multiplies the stream's samples along with its volume, in the same
  // floating-point step, so a gain of 1 changes no sample.
  bool ChannelSetGain(TStreamHandle stream, float gain);
  // Slides the volume linearly to volume over ms, computed from the frame
  // index; with stopAtEnd the stream stops when the slide ends (volume 0).
  // ms 0 sets the volume (or stops) at once. Slides run on the device clock,
  // also while the stream is paused.
  bool ChannelSlideVolume(TStreamHandle stream, float volume, uint32_t ms, bool stopAtEnd);
  // 2 while a volume slide runs, else 0.
  int ChannelIsSliding(TStreamHandle stream) const;

  // Bytes; -1 for an unknown handle; the length is 0 when the stream does not know it.
  int64_t ChannelGetLength(TStreamHandle stream) const;
  int64_t ChannelGetPosition(TStreamHandle stream) const;
  double ChannelBytes2Seconds(TStreamHandle stream, int64_t bytes) const;  // negative for an unknown handle
  int64_t ChannelSeconds2Bytes(TStreamHandle stream, double seconds) const;  // rounded to a frame; -1 unknown
  // Exact seek. A position past the end is taken as the end; a negative one,
  // or any on a stream that cannot seek, is refused. Position syncs that the
  // jump passes forwards fire with the stream's next mixed frame.
  bool ChannelSetPosition(TStreamHandle stream, int64_t bytes);

  // Syncs fire at mix time, once each time playback passes them. A position
  // sync before the start of the stream acts as an end sync; one the stream
  // never reaches (at or past its real end) fires when the stream ends.
  TSyncHandle ChannelSetSync(TStreamHandle stream, TSyncType type, int64_t param, TSyncProc proc, void* user);
  bool ChannelRemoveSync(TStreamHandle stream, TSyncHandle sync);
  // Arms a one-shot chain on a sync: when it fires, chain.next starts playing
  // in that same frame (and the source fades out when asked). Replaces a chain
  // the sync had. False for unknown handles or next == stream.
  // Linking a resampled join decodes a little of both files on the calling thread.
  bool SetSyncChain(TStreamHandle stream, TSyncHandle sync, const TChainStart& chain);
  // True when a chain was armed and had not fired yet.
  bool RemoveSyncChain(TStreamHandle stream, TSyncHandle sync);

  // Offline device only: mixes frames frames into out (2 floats each), waiting
  // (bounded) for each playing stream's decoder, so the result never depends on
  // thread timing. Sync fires are kept until DispatchSyncs. False on another
  // device. Like the output callback, it does not wait for the command lock.
  bool Render(float* out, size_t frames);
  // Runs the procedures of the sync events fired so far, on the calling thread.
  void DispatchSyncs();
  // Streams that are playing or still ramping out.
  int AudibleCount() const;

  // Live devices call this from their output thread.
  void MixFromDevice(float* out, size_t frames);

 private:
  struct TAddOn;
  struct TSyncEvent;

  TMixerChannel* Find(TStreamHandle stream) const;
  void LinkJoin(TStreamHandle source, TStreamHandle next);
  void DropPatchFor(TMixerChannel& source, TStreamHandle next);
  TStreamHandle CreateStream(const std::string& name, bool isUrl, int64_t first = 0, int64_t end = -1,
                             const TOpenGuard* guard = nullptr);
  TStreamHandle AddStream(std::unique_ptr<TAudioStream> stream);
  TStreamHandle NewHandle() { return nextHandle_++; }  // command lock held
  void Mix(float* out, size_t frames);
  static void PostEvent(void* self, TMixerSync& sync, TStreamHandle stream);
  void Retire(TMixerSync& sync, TStreamHandle stream);
  void DrainEvents(std::vector<TSyncEvent>& out);
  void RunEvents(const std::vector<TSyncEvent>& events);
  void Reap();
  void DispatchLoop();

  // The command lock: guards what only operations use (addOns_, the handle
  // counter, initError_), and is held by every operation that changes
  // something. Taken before the mix lock, never by the mixer.
  mutable std::mutex opMutex_;
  // The mix lock: guards the mixer's state below. The mixer holds it while
  // mixing; everyone else only for short steps. What changes the channel and
  // sync lists (and rate_, device_, output_, initialised_) holds both locks,
  // so either lock is enough to read them.
  mutable std::mutex mixMutex_;
  uint32_t rate_ = 44100;
  int device_ = -1000;
  bool initialised_ = false;
  std::string initError_;
  std::unique_ptr<TOutputDevice> output_;
  uint32_t nextHandle_ = 1;
  std::shared_ptr<TDecoderModule> builtIn_;
  std::vector<std::unique_ptr<TAddOn>> addOns_;
  std::vector<std::unique_ptr<TMixerChannel>> channels_;  // live and ramping-out ones
  std::unordered_map<TStreamHandle, TMixerChannel*> byHandle_;
  std::vector<TMixerChannel*> work_;  // the mixer's list, capacity kept >= channels_.size()
  std::vector<float> scratch_;

  // Sync fires not yet dispatched: counted on the syncs, plus those of syncs
  // that went away (mix lock).
  uint64_t fires_ = 0;
  size_t unsentSyncs_ = 0;
  std::vector<TSyncEvent> retired_;

  // Dispatcher thread of live devices.
  std::mutex dispatchMutex_;
  std::condition_variable dispatchWake_;
  bool dispatchQuit_ = false;
  std::thread dispatcher_;
};

}  // namespace vrl
