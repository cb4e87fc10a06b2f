#pragma once
// Owners for the FFmpeg objects the decoders use. Only platform/audio includes
// FFmpeg headers.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace vrl {

struct TFormatContextDeleter {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct TCodecContextDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TPacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TSwrDeleter {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TSwrPtr = std::unique_ptr<SwrContext, TSwrDeleter>;

// Options handed to an FFmpeg call; what the call leaves in it is freed with it.
class TAvDictionary {
 public:
  TAvDictionary() = default;
  ~TAvDictionary() { av_dict_free(&dict_); }
  TAvDictionary(const TAvDictionary&) = delete;
  TAvDictionary& operator=(const TAvDictionary&) = delete;
  void Set(const char* key, const char* value) { av_dict_set(&dict_, key, value, 0); }
  void Set(const char* key, int64_t value) { av_dict_set_int(&dict_, key, value, 0); }
  AVDictionary** Address() { return &dict_; }

 private:
  AVDictionary* dict_ = nullptr;
};

}  // namespace vrl
