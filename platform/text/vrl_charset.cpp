/*
 * Converts text of unknown encoding to UTF-8. It checks byte order marks first, then tries a
 * strict UTF-8 decode, then gives the uchardet detector's guess to iconv. As a last resort it
 * decodes byte by byte and replaces undecodable bytes with U+FFFD. The detector and the iconv
 * descriptor are held by unique_ptr deleters, so every early return releases them.
 */
#include "platform/text/vrl_charset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <memory>

#include "platform/text/vrl_text.h"

namespace vrl {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct TIconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

struct TDetectorDeleter {
  void operator()(uchardet_t d) const { uchardet_delete(d); }
};

// The detector's answer; empty when it found none.
std::string DetectCharset(std::string_view bytes) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, TDetectorDeleter> detector(uchardet_new());
  if (!detector) return {};
  if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0) return {};
  uchardet_data_end(detector.get());
  const char* name = uchardet_get_charset(detector.get());
  return name ? std::string(name) : std::string();
}

}  // namespace

bool ConvertToUtf8(std::string_view bytes, const char* charset, std::string& out) {
  iconv_t raw = iconv_open("UTF-8", charset);
  // iconv_open reports an unknown character set with (iconv_t)-1 rather than null, so the check
  // comes before the descriptor is wrapped.
  if (raw == reinterpret_cast<iconv_t>(-1)) return false;
  std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvCloser> cd(raw);
  out.clear();
  // iconv takes a non-const input pointer, so the bytes are copied first.
  std::string input(bytes);
  char* in = input.data();
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &outLeft);
    out.append(buffer, static_cast<size_t>(o - buffer));
    // E2BIG only means the 4096-byte buffer filled, and the loop drains it and goes on. Any other
    // error, such as an invalid or incomplete sequence, fails the conversion.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
  }
  char* o = buffer;
  size_t outLeft = sizeof buffer;
  // The call with null input flushes any pending shift state of a stateful encoding into the
  // buffer.
  if (iconv(cd.get(), nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) return false;
  out.append(buffer, static_cast<size_t>(o - buffer));
  return true;
}

std::string LenientUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length. A continuation byte or an invalid lead gives 0,
    // which goes straight to U+FFFD.
    const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // When DecodeUtf8 gives nothing, or the sequence would run past the end, only one byte is
    // replaced and decoding resumes at the next byte.
    std::optional<std::string> one = n > 0 && i + n <= bytes.size() ? DecodeUtf8(bytes.substr(i, n)) : std::nullopt;
    if (one) {
      out += *one;
      i += n;
    } else {
      AppendUtf8(out, 0xFFFD);
      ++i;
    }
  }
  return out;
}

std::string UnknownTextToUtf8(std::string_view bytes) {
  if (bytes.substr(0, 3) == kUtf8Bom) return LenientUtf8(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16BytesToUtf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16BytesToUtf8(bytes.substr(2), true);
  // This is tried before the detector, so ASCII and valid UTF-8 are never reinterpreted by a
  // guess.
  if (std::optional<std::string> utf8 = DecodeUtf8(bytes)) return *utf8;
  const std::string charset = DetectCharset(bytes);
  std::string converted;
  if (!charset.empty() && ConvertToUtf8(bytes, charset.c_str(), converted)) return converted;
  return LenientUtf8(bytes);
}

}  // namespace vrl
