#ifndef VRL_DECODER_ABI_H
#define VRL_DECODER_ABI_H
/* The one C entry point of a decoder module (and of the built-in decoders).
 *
 * A module is a shared library that exports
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

#define VRL_DECODER_ABI_VERSION 1u
#define VRL_DECODER_ENTRY_NAME "vrl_decoder_entry"

/* open() flags */
#define VRL_DECODER_OPEN_URL 1u /* location is a network address, not a path */

/* Polled while a network read waits; a non-zero result abandons the read. */
typedef int (*VrlDecoderAbortProc)(void* context);

typedef struct VrlDecoderApi {
  uint32_t abi_version; /* VRL_DECODER_ABI_VERSION */
  uint32_t struct_size; /* sizeof(VrlDecoderApi) as the module was built */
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
} VrlDecoderApi;

typedef const VrlDecoderApi* (*VrlDecoderEntryProc)(void);

#ifdef __cplusplus
}
#endif

#endif
