#include "platform/audio/vrl_decoder_formats.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace vrl {

namespace {

bool IsPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

bool IsMp4Family(std::string_view demuxer) { return demuxer.substr(0, 4) == "mov,"; }

}  // namespace

const char* DecoderName(TDecoderFormats formats) {
  switch (formats) {
    case TDecoderFormats::BuiltIn: return "MPEG audio, Ogg Vorbis, WAV";
    case TDecoderFormats::Wma: return "Windows Media Audio";
    case TDecoderFormats::Aac: return "AAC";
    case TDecoderFormats::Flac: return "FLAC";
    case TDecoderFormats::Ac3: return "AC-3";
    case TDecoderFormats::M4a: return "MPEG-4 audio (ALAC, AAC)";
    case TDecoderFormats::Ape: return "Monkey's Audio";
    case TDecoderFormats::Mpc: return "Musepack";
    case TDecoderFormats::Spx: return "Speex";
    case TDecoderFormats::Tta: return "True Audio";
    case TDecoderFormats::Wv: return "WavPack";
    case TDecoderFormats::Any: break;
  }
  return "";
}

const char* DecoderExtensions(TDecoderFormats formats) {
  switch (formats) {
    case TDecoderFormats::BuiltIn: return "MP1;MP2;MP3;OGG;WAV";
    case TDecoderFormats::Wma: return "WMA";
    case TDecoderFormats::Aac: return "AAC;MP4";
    case TDecoderFormats::Flac: return "FLAC";
    case TDecoderFormats::Ac3: return "AC3";
    case TDecoderFormats::M4a: return "M4A";
    case TDecoderFormats::Ape: return "APE";
    case TDecoderFormats::Mpc: return "MPC;MPP";
    case TDecoderFormats::Spx: return "SPX";
    case TDecoderFormats::Tta: return "TTA";
    case TDecoderFormats::Wv: return "WV";
    case TDecoderFormats::Any: break;
  }
  return "";
}

bool AcceptsStream(TDecoderFormats formats, int codecId, std::string_view demuxer) {
  const auto id = static_cast<AVCodecID>(codecId);
  switch (formats) {
    case TDecoderFormats::BuiltIn:
      return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 ||
             id == AV_CODEC_ID_VORBIS || (IsPcm(id) && demuxer == "wav");
    case TDecoderFormats::Wma:
      return id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2 || id == AV_CODEC_ID_WMAPRO ||
             id == AV_CODEC_ID_WMALOSSLESS || id == AV_CODEC_ID_WMAVOICE;
    case TDecoderFormats::Aac: return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_AAC_LATM;
    case TDecoderFormats::Flac: return id == AV_CODEC_ID_FLAC;
    case TDecoderFormats::Ac3: return id == AV_CODEC_ID_AC3 || id == AV_CODEC_ID_EAC3;
    case TDecoderFormats::M4a:
      // The M4A row stands for Apple Lossless; AAC in an .m4a file is far more
      // common, and a user expects that to play too.
      return id == AV_CODEC_ID_ALAC || (id == AV_CODEC_ID_AAC && IsMp4Family(demuxer));
    case TDecoderFormats::Ape: return id == AV_CODEC_ID_APE;
    case TDecoderFormats::Mpc: return id == AV_CODEC_ID_MUSEPACK7 || id == AV_CODEC_ID_MUSEPACK8;
    case TDecoderFormats::Spx: return id == AV_CODEC_ID_SPEEX;
    case TDecoderFormats::Tta: return id == AV_CODEC_ID_TTA;
    case TDecoderFormats::Wv: return id == AV_CODEC_ID_WAVPACK;
    case TDecoderFormats::Any:
      for (int f = 0; f < static_cast<int>(TDecoderFormats::Any); ++f)
        if (AcceptsStream(static_cast<TDecoderFormats>(f), codecId, demuxer)) return true;
      return false;
  }
  return false;
}

}  // namespace vrl
