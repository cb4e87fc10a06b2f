#include "platform/audio/vrl_ffmpeg_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string_view>
#include <tuple>

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
}

namespace vrl {

namespace {

// A run of undecodable packets this long means the rest is not audio.
constexpr int kMaxBadPackets = 200;
constexpr int kMaxPacketsWithoutFrame = 2000;
// Resampled streams may come out a few frames short of the computed length.
constexpr int64_t kMaxResamplerShortfall = 64;
constexpr int64_t kNetworkTimeoutUs = 5'000'000;

std::string LowerScheme(const std::string& url) {
  std::string out = url;
  size_t end = out.find("://");
  if (end == std::string::npos) end = out.size();
  for (size_t i = 0; i < end; ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}

// Trusted sample counts in the container header.
bool ContainerLengthIsExact(AVCodecID id, std::string_view demuxer) {
  switch (id) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_TTA:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_APE: return true;
    case AV_CODEC_ID_AAC: return demuxer.substr(0, 4) == "mov,";
    default: return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT && demuxer == "wav";
  }
}

// A converted rate starts this many input samples (and a continuation its
// lead-in besides) before the first frame it must give: far more than the
// resampler's filter spans.
constexpr int64_t kLinkHistory = 8192;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// x with a * x = 1 (mod m), for a and m without a common factor.
int64_t ModInverse(int64_t a, int64_t m) {
  int64_t r0 = m, r1 = Mod(a, m), t0 = 0, t1 = 1;
  while (r1 != 0) {
    const int64_t q = r0 / r1;
    std::tie(r0, r1) = std::make_pair(r1, r0 - q * r1);
    std::tie(t0, t1) = std::make_pair(t1, t0 - q * t1);
  }
  return Mod(t0, m);
}

// Musepack's synthesis filter delays the decoded samples by this many.
constexpr int64_t kMusepackDelay = 481;

// The stream header packet ("SH") of a Musepack stream version 8 file: the
// sample count and the leading silence. False when it cannot be found.
bool ReadMusepackHeader(const std::string& path, int64_t& samples, int64_t& silence) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[4096];
  const size_t size = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  size_t at = 0;
  if (size >= 10 && std::memcmp(buf, "ID3", 3) == 0) {
    // An ID3v2 tag may precede the stream; its size is syncsafe.
    at = 10 + ((size_t{buf[6]} & 0x7f) << 21 | (size_t{buf[7]} & 0x7f) << 14 | (size_t{buf[8]} & 0x7f) << 7 |
               (size_t{buf[9]} & 0x7f));
    if (buf[5] & 0x10) at += 10;
    if (at >= size) return false;  // a large tag: the header is not among the first bytes read
  }
  if (size < at + 4 || std::memcmp(buf + at, "MPCK", 4) != 0) return false;
  at += 4;
  auto varlen = [&](size_t& p, int64_t& value) {
    value = 0;
    for (int i = 0; i < 9 && p < size; ++i) {
      const uint8_t b = buf[p++];
      value = value << 7 | (b & 0x7f);
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  // Packets: a two-letter key, a size that counts the key and itself, a payload.
  while (at + 3 <= size) {
    const bool header = buf[at] == 'S' && buf[at + 1] == 'H';
    if (buf[at] == 'A' && buf[at + 1] == 'P') return false;  // audio before any stream header
    size_t p = at + 2;
    int64_t length = 0;
    if (!varlen(p, length) || length < static_cast<int64_t>(p - at)) return false;
    if (header) {
      p += 5;  // CRC and stream version
      return varlen(p, samples) && varlen(p, silence) && silence <= samples;
    }
    if (length > static_cast<int64_t>(size - at)) return false;
    at += static_cast<size_t>(length);
  }
  return false;
}

// The sample count of an "iTunSMPB" tag (" 00000000 priming padding count
// ..." in hex); 0 when there is none or it cannot be read.
int64_t ItunesSampleCount(const AVDictionary* metadata) {
  const AVDictionaryEntry* e = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
  unsigned long long zero = 0, priming = 0, padding = 0, count = 0;
  if (!e || std::sscanf(e->value, "%llx %llx %llx %llx", &zero, &priming, &padding, &count) != 4) return 0;
  return count < (1ull << 40) ? static_cast<int64_t>(count) : 0;
}

void SkipSamples(const uint8_t* data, size_t size, int64_t& start, int64_t& end) {
  if (!data || size < 8) return;
  start = AV_RL32(data);
  end = AV_RL32(data + 4);
}

}  // namespace

int TFfmpegDecoder::InterruptThunk(void* self) {
  const TOptions& o = static_cast<TFfmpegDecoder*>(self)->options_;
  return o.abort ? o.abort(o.abortContext) : 0;
}

std::unique_ptr<TFfmpegDecoder> TFfmpegDecoder::Open(const std::string& location, const TOptions& options,
                                                     TDecoderFormats formats) {
  std::unique_ptr<TFfmpegDecoder> d(new TFfmpegDecoder(options));
  if (!d->OpenInput(location) || !d->SelectStream(formats) || !d->OpenCodec()) return nullptr;
  d->DetermineLength();
  while (!d->calibrated_ && d->DecodeStep()) {
  }
  if (!d->calibrated_) return nullptr;
  return d;
}

TFfmpegDecoder::~TFfmpegDecoder() { av_channel_layout_uninit(&swrLayout_); }

TFormatContextPtr TFfmpegDecoder::OpenContext(bool withStreamInfo) {
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return nullptr;
  raw->interrupt_callback.callback = &TFfmpegDecoder::InterruptThunk;
  raw->interrupt_callback.opaque = this;
  TAvDictionary opts;
  // Only containers of the audio formats the decoders play are probed, so a
  // file cannot make FFmpeg open images, playlists or other sources.
  opts.Set("format_whitelist", DecoderContainers());
  std::string url;
  if (options_.url) {
    url = LowerScheme(location_);
    opts.Set("protocol_whitelist", "http,https,tcp,tls");
    opts.Set("rw_timeout", kNetworkTimeoutUs);
    opts.Set("timeout", kNetworkTimeoutUs);
    // Start from the first frames rather than wait for seconds of a stream.
    opts.Set("probesize", int64_t{16384});
    opts.Set("analyzeduration", int64_t{300000});
  } else {
    // "file:" keeps a colon in a path from being read as a protocol, and the
    // white list keeps a crafted file from pulling in other sources.
    url = "file:" + location_;
    opts.Set("protocol_whitelist", "file");
  }
  const int r = avformat_open_input(&raw, url.c_str(), nullptr, opts.Address());
  if (r < 0) return nullptr;  // FFmpeg has freed raw
  TFormatContextPtr context(raw);
  if (context->pb) dataOffset_ = avio_tell(context->pb);
  if (withStreamInfo && avformat_find_stream_info(context.get(), nullptr) < 0) return nullptr;
  return context;
}

bool TFfmpegDecoder::OpenInput(const std::string& location) {
  location_ = location;
  format_ = OpenContext(true);
  return format_ != nullptr;
}

bool TFfmpegDecoder::SelectStream(TDecoderFormats formats) {
  int index = av_find_best_stream(format_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return false;
  AVStream* st = format_->streams[index];
  const AVCodecParameters* par = st->codecpar;
  if (!AcceptsStream(formats, par->codec_id, format_->iformat->name)) return false;
  if (par->sample_rate <= 0 || par->sample_rate > 1'000'000) return false;
  if (par->ch_layout.nb_channels <= 0 || par->ch_layout.nb_channels > 64) return false;
  if (st->time_base.num <= 0 || st->time_base.den <= 0) return false;
  streamIndex_ = index;
  DiscardOtherStreams();
  timeBase_ = st->time_base;
  inRate_ = par->sample_rate;
  return true;
}

void TFfmpegDecoder::DiscardOtherStreams() {
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != streamIndex_) format_->streams[i]->discard = AVDISCARD_ALL;
}

bool TFfmpegDecoder::OpenCodec() {
  const AVCodecParameters* par = format_->streams[streamIndex_]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec) return false;
  codec_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!codec_ || !packet_ || !frame_) return false;
  if (avcodec_parameters_to_context(codec_.get(), par) < 0) return false;
  codec_->pkt_timebase = timeBase_;
  codec_->thread_count = 1;
  // Delay and padding are applied here, by sample index: FFmpeg's own end
  // trimming is wrong for some Vorbis files and missing for AAC in MP4.
  codec_->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
  return avcodec_open2(codec_.get(), codec, nullptr) >= 0;
}

void TFfmpegDecoder::DetermineLength() {
  const AVStream* st = format_->streams[streamIndex_];
  const AVCodecParameters* par = st->codecpar;
  std::string_view demuxer = format_->iformat->name;
  int64_t lengthIn = -1;
  if (!options_.url && (demuxer == "mp3" || demuxer == "aac") && ScanLength(lengthIn)) {
    SetLengthIn(lengthIn, true);
    return;
  }
  int64_t samples = 0, silence = 0;
  // A count of 0 is left by an encoder that could not go back to fill it in.
  if (!options_.url && par->codec_id == AV_CODEC_ID_MUSEPACK8 && ReadMusepackHeader(location_, samples, silence) &&
      samples > silence) {
    startSkip_ = kMusepackDelay + silence;
    SetLengthIn(samples - silence, true);
    return;
  }
  if (st->duration != AV_NOPTS_VALUE && st->duration >= 0) {
    lengthIn = av_rescale_q(st->duration, timeBase_, AVRational{1, inRate_});
    bool exact = !options_.url && ContainerLengthIsExact(par->codec_id, demuxer);
    if (exact && demuxer == "wav" && par->block_align > 0 && format_->pb) {
      // A truncated file holds fewer frames than its header claims.
      int64_t size = avio_size(format_->pb);
      if (size >= dataOffset_) lengthIn = std::min(lengthIn, (size - dataOffset_) / par->block_align);
    }
    if (exact && par->codec_id == AV_CODEC_ID_OPUS && par->initial_padding > 0) {
      // The Ogg demuxer's duration is the last granule position, which counts
      // the pre-skip that decoding drops.
      lengthIn = std::max<int64_t>(lengthIn - av_rescale(par->initial_padding, inRate_, 48000), 0);
    }
    if (exact && par->codec_id == AV_CODEC_ID_AAC) {
      // Without an edit list the media's length counts the encoder's priming
      // (which FFmpeg skips) and padding; the iTunes tag's count is what was
      // encoded. With one, the two agree.
      const int64_t tagged = ItunesSampleCount(format_->metadata);
      if (tagged > 0 && tagged < lengthIn) lengthIn = tagged;
    }
    SetLengthIn(lengthIn, exact);
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0) {
    SetLengthIn(av_rescale(format_->duration, inRate_, AV_TIME_BASE), false);
  }
}

// Counts the samples of every packet without decoding, minus the delay and
// padding the demuxer reports in the packets' side data.
bool TFfmpegDecoder::ScanLength(int64_t& lengthIn) {
  // Stream info gives the first packets the timestamps that the demuxer needs
  // to report the delay.
  TFormatContextPtr scan = OpenContext(true);
  if (!scan) return false;
  int index = -1;
  for (unsigned i = 0; i < scan->nb_streams; ++i) {
    if (index < 0 && scan->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) index = static_cast<int>(i);
    else scan->streams[i]->discard = AVDISCARD_ALL;
  }
  if (index < 0) return false;
  const AVRational tb = scan->streams[index]->time_base;
  const int rate = scan->streams[index]->codecpar->sample_rate;
  if (rate != inRate_ || tb.num <= 0 || tb.den <= 0) return false;
  TPacketPtr pkt(av_packet_alloc());
  if (!pkt) return false;
  // Every packet consumes at least one byte, so this bounds the loop.
  const int64_t maxPackets = std::max<int64_t>(avio_size(scan->pb), 0) + 16;
  int64_t duration = 0, skipped = 0, packets = 0;
  while (av_read_frame(scan.get(), pkt.get()) >= 0) {
    bool ours = pkt->stream_index == index;
    int64_t d = pkt->duration;
    size_t size = 0;
    int64_t start = 0, end = 0;
    const uint8_t* side = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
    SkipSamples(side, size, start, end);
    av_packet_unref(pkt.get());
    if (!ours) continue;
    if (d <= 0 || ++packets > maxPackets) return false;
    duration += d;
    skipped += start + end;
  }
  if (packets == 0) return false;
  lengthIn = std::max<int64_t>(av_rescale_q(duration, tb, AVRational{1, rate}) - skipped, 0);
  return true;
}

void TFfmpegDecoder::SetLengthIn(int64_t lengthIn, bool exact) {
  // A header that claims months of audio (2^40 frames) is not believed.
  if (lengthIn > int64_t{1} << 40) lengthIn = -1;
  lengthIn_ = lengthIn;
  exact_ = exact && lengthIn >= 0;
  if (lengthIn < 0) {
    lengthOut_ = -1;
  } else if (static_cast<uint32_t>(inRate_) == options_.outRate) {
    lengthOut_ = lengthIn;
  } else {
    lengthOut_ = av_rescale_rnd(lengthIn, options_.outRate, inRate_, AV_ROUND_NEAR_INF);
  }
}

// One step of the decode loop: takes a frame from the codec or feeds it one
// packet. False once the stream has ended.
bool TFfmpegDecoder::DecodeStep() {
  if (finished_) return false;
  if (inputComplete_) {
    FinishOutput();
    return false;
  }
  int r = avcodec_receive_frame(codec_.get(), frame_.get());
  if (r >= 0) {
    packetsWithoutFrame_ = 0;
    badPackets_ = 0;
    HandleFrame(frame_.get());
    av_frame_unref(frame_.get());
    return true;
  }
  if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && demuxDone_)) {
    FinishOutput();
    return false;
  }
  if (r != AVERROR(EAGAIN)) {
    if (++badPackets_ > kMaxBadPackets) FinishOutput();
    return !finished_;
  }
  r = av_read_frame(format_.get(), packet_.get());
  if (r < 0) {
    // End of file, a read error or damage: play what was decoded so far.
    demuxDone_ = true;
    avcodec_send_packet(codec_.get(), nullptr);
    return true;
  }
  if (packet_->stream_index == streamIndex_) {
    r = avcodec_send_packet(codec_.get(), packet_.get());
    if (r < 0 && r != AVERROR(EAGAIN) && ++badPackets_ > kMaxBadPackets) FinishOutput();
    if (++packetsWithoutFrame_ > kMaxPacketsWithoutFrame) FinishOutput();
  }
  av_packet_unref(packet_.get());
  return !finished_;
}

void TFfmpegDecoder::HandleFrame(AVFrame* frame) {
  const int64_t n = frame->nb_samples;
  if (n <= 0) return;
  const AVFrameSideData* sd = av_frame_get_side_data(frame, AV_FRAME_DATA_SKIP_SAMPLES);
  int64_t skipStart = 0, skipEnd = 0;
  if (sd) SkipSamples(sd->data, sd->size, skipStart, skipEnd);
  const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;

  int64_t idx;
  if (fromStart_) {
    // Decoding from the very start: the first frame begins at sample 0 less
    // the stated delay. Timestamps near the start are not reliable for every
    // demuxer (Ogg), so they only serve to place frames after a seek.
    fromStart_ = false;
    if (!calibrated_ && frame->sample_rate > 0 && frame->sample_rate != inRate_) {
      // The header's rate was wrong (as for implicit SBR); keep the output length.
      lengthIn_ = lengthIn_ < 0 ? -1 : av_rescale(lengthIn_, frame->sample_rate, inRate_);
      inRate_ = frame->sample_rate;
    }
    skipStart = std::min(skipStart, n) + startSkip_;
    idx = -skipStart;
    if (!calibrated_) {
      calibrated_ = true;
      havePtsOffset_ = ts != AV_NOPTS_VALUE;
      if (havePtsOffset_) {
        ptsOffset_ = ts;
        ptsSkip_ = skipStart;
      }
    }
  } else if (nextIn_ >= 0) {
    idx = nextIn_;
  } else if (havePtsOffset_ && ts != AV_NOPTS_VALUE) {
    idx = av_rescale_q_rnd(ts - ptsOffset_, timeBase_, AVRational{1, inRate_}, AV_ROUND_NEAR_INF) - ptsSkip_;
  } else {
    idx = dropBeforeIn_;
  }
  nextIn_ = idx + n;

  int64_t first = std::max<int64_t>(0, dropBeforeIn_ - idx);
  int64_t last = n;
  if (exact_) {
    last = std::min(last, lengthIn_ - idx);
    if (idx + n >= lengthIn_) inputComplete_ = true;
  } else if (skipEnd > 0) {
    last = std::min(last, n - skipEnd);
  }
  if (first < last) Convert(frame, static_cast<int>(first), static_cast<int>(last - first));
}

namespace {

// Centre, surrounds and LFE go into each side at -3 dB (the converter takes
// the LFE at -3 dB of its level, hence 1.0), and the matrix is scaled so that
// its largest row sums to 1: a signal at full scale on every channel stays
// within full scale, and no channel is dropped. Left alone, the converter
// would leave out the LFE and let a float 5.1 mix reach +6.7 dBFS.
void SetDownmixLevels(SwrContext* swr) {
  constexpr double kMinus3dB = 0.70710678118654752;
  av_opt_set_double(swr, "center_mix_level", kMinus3dB, 0);
  av_opt_set_double(swr, "surround_mix_level", kMinus3dB, 0);
  av_opt_set_double(swr, "lfe_mix_level", 1.0, 0);
  av_opt_set_double(swr, "rematrix_maxval", 1.0, 0);
}

}  // namespace

bool TFfmpegDecoder::ConfigureResampler(const AVFrame* frame) {
  AVChannelLayout layout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&layout, std::max(frame->ch_layout.nb_channels, codec_->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&layout, &frame->ch_layout);
  if (swr_ && frame->format == swrFormat_ && frame->sample_rate == swrRate_ &&
      av_channel_layout_compare(&layout, &swrLayout_) == 0) {
    av_channel_layout_uninit(&layout);
    return true;
  }
  swr_.reset();
  av_channel_layout_uninit(&swrLayout_);
  swrLayout_ = layout;
  swrFormat_ = frame->format;
  swrRate_ = frame->sample_rate;
  if (layout.nb_channels <= 0 || layout.nb_channels > 64 || swrRate_ <= 0) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, swrRate_, &swrLayout_,
                          static_cast<AVSampleFormat>(swrFormat_), swrRate_, 0, nullptr) < 0)
    return false;
  TSwrPtr swr(raw);
  if (layout.nb_channels == 1) {
    // Mono goes to both speakers at full level, not the -3 dB of a centre downmix.
    const double matrix[2] = {1.0, 1.0};
    swr_set_matrix(swr.get(), matrix, 1);
  } else if (layout.nb_channels > 2) {
    SetDownmixLevels(swr.get());
  }
  if (swr_init(swr.get()) < 0) return false;
  swr_ = std::move(swr);
  return true;
}

void TFfmpegDecoder::Convert(const AVFrame* frame, int offset, int count) {
  if (!ConfigureResampler(frame)) return;
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const int bytes = av_get_bytes_per_sample(fmt);
  const int channels = swrLayout_.nb_channels;
  if (bytes <= 0) return;
  const bool planar = av_sample_fmt_is_planar(fmt);
  planes_.assign(planar ? static_cast<size_t>(channels) : 1, nullptr);
  for (size_t p = 0; p < planes_.size(); ++p)
    planes_[p] = frame->extended_data[p] + static_cast<size_t>(offset) * bytes * (planar ? 1 : channels);
  int capacity = swr_get_out_samples(swr_.get(), count);
  if (capacity <= 0) return;
  stereo_.resize(static_cast<size_t>(capacity) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(stereo_.data());
  int got = swr_convert(swr_.get(), &out, capacity, planes_.data(), count);
  if (got > 0) Resample(stereo_.data(), got);
}

// The rate is converted apart from the sample format, so a continuation can
// hand the converter another file's samples as history.
bool TFfmpegDecoder::EnsureRateConverter(int inRate) {
  if (inRate == rateIn_ && (rate_ || inRate == static_cast<int>(options_.outRate))) return true;
  rate_.reset();
  rateIn_ = inRate;
  if (inRate == static_cast<int>(options_.outRate)) return true;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  for (bool soxr : {true, false}) {
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, static_cast<int>(options_.outRate), &stereo,
                            AV_SAMPLE_FMT_FLT, inRate, 0, nullptr) < 0)
      return false;
    TSwrPtr swr(raw);
    if (soxr) {
      // 24 bits: the float output's own resolution; flat to 20 kHz.
      av_opt_set(raw, "resampler", "soxr", 0);
      av_opt_set_double(raw, "precision", 24.0, 0);
    } else {
      // Without the SoX engine, a long filter of libswresample's own.
      av_opt_set_int(raw, "filter_size", 128, 0);
      av_opt_set_double(raw, "cutoff", 0.98, 0);
    }
    if (swr_init(raw) >= 0) {
      rate_ = std::move(swr);
      return true;
    }
  }
  rateIn_ = 0;
  return false;
}

void TFfmpegDecoder::Resample(const float* frames, int64_t count) {
  if (count <= 0 || !EnsureRateConverter(swrRate_)) return;
  if (!rate_) {
    Emit(frames, count);
    return;
  }
  const int capacity = swr_get_out_samples(rate_.get(), static_cast<int>(count));
  if (capacity <= 0) return;
  convert_.resize(static_cast<size_t>(capacity) * 2);
  uint8_t* out = reinterpret_cast<uint8_t*>(convert_.data());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(frames);
  const int got = swr_convert(rate_.get(), &out, capacity, &in, static_cast<int>(count));
  if (got > 0) Emit(convert_.data(), got);
}

void TFfmpegDecoder::Emit(const float* frames, int64_t count) {
  int64_t skip = 0;
  if (rateIndex_ < appendFrom_) {
    skip = std::min(count, appendFrom_ - rateIndex_);
    for (int64_t i = std::max<int64_t>(0, leadInFrom_ - rateIndex_); i < skip; ++i)
      leadIn_.insert(leadIn_.end(), frames + i * 2, frames + i * 2 + 2);
  }
  rateIndex_ += count;
  if (count > skip) Append(frames + skip * 2, count - skip);
}

void TFfmpegDecoder::ResetRateConversion() {
  swr_.reset();
  rate_.reset();
  rateIn_ = 0;
  rateIndex_ = appendFrom_ = leadInFrom_ = 0;
  leadIn_.clear();
}

void TFfmpegDecoder::Append(const float* frames, int64_t count) {
  if (exact_) count = std::min(count, lengthOut_ - producedOut_);
  if (count <= 0) return;
  if (pendingPos_ > 0 && pendingPos_ * 2 >= pending_.size()) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingPos_));
    pendingPos_ = 0;
  }
  pending_.insert(pending_.end(), frames, frames + count * 2);
  producedOut_ += count;
}

void TFfmpegDecoder::FinishOutput() {
  if (finished_) return;
  finished_ = true;
  if (swr_) {
    int capacity = swr_get_out_samples(swr_.get(), 0);
    if (capacity > 0) {
      stereo_.resize(static_cast<size_t>(capacity) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(stereo_.data());
      int got = swr_convert(swr_.get(), &out, capacity, nullptr, 0);
      if (got > 0) Resample(stereo_.data(), got);
    }
  }
  if (rate_) {
    int capacity = swr_get_out_samples(rate_.get(), 0);
    if (capacity > 0) {
      convert_.resize(static_cast<size_t>(capacity) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(convert_.data());
      int got = swr_convert(rate_.get(), &out, capacity, nullptr, 0);
      if (got > 0) Emit(convert_.data(), got);
    }
  }
  const int64_t shortfall = lengthOut_ - producedOut_;
  if (exact_ && inputComplete_ && swrRate_ != static_cast<int>(options_.outRate) && shortfall > 0 &&
      shortfall <= kMaxResamplerShortfall) {
    std::vector<float> silence(static_cast<size_t>(shortfall) * 2, 0.0f);
    Append(silence.data(), shortfall);
  }
}

int64_t TFfmpegDecoder::Read(float* out, int64_t frames) {
  int64_t done = 0;
  while (done < frames) {
    size_t available = (pending_.size() - pendingPos_) / 2;
    if (available > 0) {
      size_t n = std::min<size_t>(available, static_cast<size_t>(frames - done));
      std::memcpy(out + done * 2, pending_.data() + pendingPos_, n * 2 * sizeof(float));
      pendingPos_ += n * 2;
      done += static_cast<int64_t>(n);
      continue;
    }
    pending_.clear();
    pendingPos_ = 0;
    if (!DecodeStep() && pending_.empty()) break;
  }
  return done;
}

bool TFfmpegDecoder::Seek(int64_t frame) {
  if (options_.url || !format_->pb || !(format_->pb->seekable & AVIO_SEEKABLE_NORMAL)) return false;
  frame = std::max<int64_t>(frame, 0);
  if (lengthOut_ >= 0) frame = std::min(frame, lengthOut_);
  const int64_t target = av_rescale(frame, inRate_, options_.outRate);
  // A converted rate starts again well before the target on the output grid
  // the stream had, so the frames after a seek are those of playing through.
  int64_t start = target;
  if (inRate_ != static_cast<int>(options_.outRate)) {
    start = GridPointBefore(phase_, target - kLinkHistory);
    if (start < 0 && phase_ == 0) start = 0;  // the grid begins at the first sample
  }
  const int64_t preroll = std::max<int64_t>(start, 0) - inRate_ / 2;
  // Near the start, decode from the start exactly as the first time.
  bool fromStart = preroll <= 0;
  if (!fromStart) {
    const int64_t ts = (havePtsOffset_ ? ptsOffset_ : 0) +
                       av_rescale_q_rnd(preroll + (havePtsOffset_ ? ptsSkip_ : 0), AVRational{1, inRate_}, timeBase_,
                                        AV_ROUND_DOWN);
    int r = avformat_seek_file(format_.get(), streamIndex_, INT64_MIN, ts, ts, 0);
    if (r < 0) r = av_seek_frame(format_.get(), streamIndex_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return false;
    avcodec_flush_buffers(codec_.get());
  } else if (!Restart()) {
    return false;
  }
  StartAt(frame, start);
  if (!fromStart && exact_ && target < lengthIn_) {
    // Some demuxers (Musepack's) land where decoding stops short of the
    // target: then the stream is decoded from the start instead.
    while (nextIn_ <= target && DecodeStep()) {
    }
    if (nextIn_ <= target) {
      if (!Restart()) return false;
      StartAt(frame, start);
    }
  }
  return true;
}

// Output frame frame from input sample start on: start is the frame's own
// input sample, or a point of the output grid before it (before the first
// sample only for a continuation's grid: silence stands for what is missing).
void TFfmpegDecoder::StartAt(int64_t frame, int64_t start) {
  ResetRateConversion();
  if (inRate_ != static_cast<int>(options_.outRate)) {
    rateIndex_ = (start * options_.outRate - phase_) / inRate_;
    appendFrom_ = leadInFrom_ = frame;
    if (start < 0) {
      const std::vector<float> silence(static_cast<size_t>(-start) * 2, 0.0f);
      swrRate_ = inRate_;
      Resample(silence.data(), -start);
    }
  }
  pending_.clear();
  pendingPos_ = 0;
  nextIn_ = -1;
  dropBeforeIn_ = std::max<int64_t>(start, 0);
  producedOut_ = frame;
  demuxDone_ = inputComplete_ = finished_ = false;
  badPackets_ = packetsWithoutFrame_ = 0;
  if (exact_ && dropBeforeIn_ >= lengthIn_) inputComplete_ = true;
}

// The last input sample at or before atMost at which an output frame of the
// grid of phase falls.
int64_t TFfmpegDecoder::GridPointBefore(int64_t phase, int64_t atMost) const {
  const int64_t in = inRate_, out = options_.outRate;
  const int64_t g = std::gcd(in, out), p = in / g, q = out / g;
  const int64_t s0 = Mod(Mod(phase / g, p) * ModInverse(q, p), p);
  return s0 + p * FloorDiv(atMost - s0, p);
}

bool TFfmpegDecoder::Restart() {
  TFormatContextPtr context = OpenContext(true);
  if (!context || streamIndex_ >= static_cast<int>(context->nb_streams)) return false;
  format_ = std::move(context);
  DiscardOtherStreams();
  if (!OpenCodec()) return false;
  fromStart_ = true;
  return true;
}

int64_t TFfmpegDecoder::LinkAfter(const std::string& previous, int64_t previousPhase, float* leadIn,
                                  int64_t leadInFrames) {
  const int64_t in = inRate_, out = options_.outRate;
  if (options_.url || !exact_ || lengthIn_ < 0 || in == out || leadInFrames <= 0 || !codec_) return 0;
  TOptions plain;
  plain.outRate = static_cast<uint32_t>(in);
  std::unique_ptr<TFfmpegDecoder> prev = Open(previous, plain, TDecoderFormats::Any);
  if (!prev || !prev->exact_ || prev->inRate_ != in ||
      prev->codec_->ch_layout.nb_channels != codec_->ch_layout.nb_channels)
    return 0;
  // The previous file's output frame k sits at its input sample
  // (previousPhase + k * in) / out. The resampler starts at an input sample s
  // that is such a point, well before the end, so its outputs fall on the same grid.
  if (previousPhase % std::gcd(in, out) != 0) return 0;
  const int64_t lengthPrev = prev->lengthIn_;
  const int64_t outPrev = av_rescale_rnd(lengthPrev, out, in, AV_ROUND_NEAR_INF);
  const int64_t s = GridPointBefore(previousPhase, lengthPrev - av_rescale(leadInFrames, in, out) - kLinkHistory);
  const int64_t firstIndex = (s * out - previousPhase) / in;
  const int64_t from = std::max<int64_t>(s, 0);
  std::vector<float> history(static_cast<size_t>(lengthPrev - from + std::max<int64_t>(-s, 0)) * 2, 0.0f);
  float* tail = history.data() + std::max<int64_t>(-s, 0) * 2;  // zeros before the previous file's start
  if (!prev->Seek(from) || prev->Read(tail, lengthPrev - from) != lengthPrev - from) return 0;
  prev.reset();

  // Where the reader stands, to go back to should the restart fail.
  const int64_t readAt = producedOut_ - static_cast<int64_t>((pending_.size() - pendingPos_) / 2);
  const int64_t oldPhase = phase_;
  phase_ = 0;
  swrRate_ = static_cast<int>(in);
  if (!Seek(0) || !EnsureRateConverter(swrRate_)) {
    phase_ = oldPhase;
    Seek(readAt);
    return 0;
  }
  rateIndex_ = firstIndex;
  appendFrom_ = outPrev;
  leadInFrom_ = std::max(outPrev - leadInFrames, firstIndex);
  leadIn_.clear();
  Resample(history.data(), static_cast<int64_t>(history.size() / 2));
  while (rateIndex_ < appendFrom_ && DecodeStep()) {
  }
  phase_ = previousPhase + outPrev * in - lengthPrev * out;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(leadIn_.size() / 2), leadInFrames);
  std::copy_n(leadIn_.begin(), n * 2, leadIn);
  leadIn_.clear();
  leadIn_.shrink_to_fit();
  return n;
}

}  // namespace vrl
