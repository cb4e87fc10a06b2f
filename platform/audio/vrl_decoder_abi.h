#ifndef VRL_DECODER_ABI_H
#define VRL_DECODER_ABI_H
/* The one C entry point of an add-on decoder (and of the built-in decoders).
 *
 * An add-on is a shared library that exports
 *   const VrlDecoderApi* vrl_decoder_entry(void);
 * The audio library loads it at run time, checks abi_version and struct_size,
 * and offers every file or address it opens to the decoders it has, built-in
 * ones first. A decoder accepts only the formats it was made for: open() probes
 * the content and returns NULL for anything else.
 *
 * Every decoder delivers interleaved stereo float frames at the rate asked for
 * in open(), with encoder delay and padding removed where the file states them.
 * A decoder object is used by one thread at a time. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VRL_DECODER_ABI_VERSION 2u
#define VRL_DECODER_ENTRY_NAME "vrl_decoder_entry"

/* open() flags */
#define VRL_DECODER_OPEN_URL 1u /* location is a network address, not a path */

/* Polled while a network read waits; a non-zero result abandons the read. */
typedef int (*VrlDecoderAbortProc)(void* context);

typedef struct VrlDecoderApi {
  uint32_t abi_version; /* VRL_DECODER_ABI_VERSION */
  uint32_t struct_size; /* sizeof(VrlDecoderApi) as the add-on was built */
  const char* name;       /* short name, for example "FLAC" */
  const char* extensions; /* upper-case extensions it is meant for, ";" separated */

  /* Opens a path or address; NULL when the content is not this decoder's
   * format or cannot be decoded. abort may be NULL. */
  void* (*open)(const char* location, uint32_t flags, uint32_t out_rate,
                VrlDecoderAbortProc abort, void* abort_context);
  /* Up to frames frames into out (2 floats each); 0 at the end, -1 on failure. */
  int64_t (*read)(void* decoder, float* out, int64_t frames);
  /* Moves to an exact frame; 1 on success, 0 when the source cannot seek. */
  int (*seek)(void* decoder, int64_t frame);
  /* Length in frames at out_rate; -1 when unknown. */
  int64_t (*length)(void* decoder);
  void (*close)(void* decoder);

  /* Gapless joins of resampled files. A decoder that converts the rate places
   * its output frame k at input sample (phase + k * input_rate) / out_rate of
   * its file; phase() is 0 for one that resampled from its first sample or
   * does not resample, and may be called from any thread. */
  int64_t (*phase)(void* decoder);
  /* Makes this decoder continue the resampling of previous, the file played
   * just before it without a gap (previous_phase is that file's decoder's
   * phase): it restarts at frame 0 with previous's last input samples as the
   * resampler's history, on the same output grid, so the join sounds as the
   * inside of one file. The last lead_in_frames output frames of previous as
   * they sound joined to this file go to lead_in (2 floats each) and *phase
   * receives this decoder's new phase. Returns the number of lead-in frames
   * written, or 0 when there is nothing to join (a rate or channel count that
   * differs, a length that is not exact, no resampling, a network stream);
   * the decoder is then unchanged. A seek ends the continuation. */
  int64_t (*link)(void* decoder, const char* previous, int64_t previous_phase, float* lead_in,
                  int64_t lead_in_frames, int64_t* phase);
} VrlDecoderApi;

typedef const VrlDecoderApi* (*VrlDecoderEntryProc)(void);

#ifdef __cplusplus
}
#endif

#endif
