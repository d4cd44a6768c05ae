/*
 * Turns text held in memory into gzip and brotli streams, and tells from a MIME type whether to
 * try. The two compressors share one signature, so a caller can list them in a table, and they
 * keep no state between calls. Gzip output grows chunk by chunk, while brotli output is sized up
 * front and then cut.
 */
#include "export/precompressed.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>

namespace qvapkg::tool {

bool GzipCompress(std::string_view input, std::string& output) {
  z_stream stream{};
  // 15 window bits plus 16 asks zlib for the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  output.clear();
  std::array<char, 64 * 1024> chunk;
  std::string_view rest = input;
  int result = Z_OK;
  do {
    // avail_in is a uInt, so longer input goes in slices of at most UINT_MAX / 2 bytes. Z_FINISH
    // comes with the last slice, which for empty input is also the first.
    const std::size_t take = std::min<std::size_t>(rest.size(), UINT_MAX / 2);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    stream.avail_in = static_cast<uInt>(take);
    rest.remove_prefix(take);
    const int flush = rest.empty() ? Z_FINISH : Z_NO_FLUSH;
    // A chunk filled to its end may mean that output is still pending, so deflate runs again until
    // it leaves room.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
      stream.avail_out = static_cast<uInt>(chunk.size());
      result = deflate(&stream, flush);
      if (result == Z_STREAM_ERROR) break;
      output.append(chunk.data(), chunk.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (!rest.empty() && result != Z_STREAM_ERROR);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

bool BrotliCompress(std::string_view input, std::string& output) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) return false;
  output.resize(size);
  // size goes in as the room in output and comes back as the length written.
  const bool ok = BrotliEncoderCompress(
                      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                      input.size(), reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                      reinterpret_cast<std::uint8_t*>(output.data())) == BROTLI_TRUE;
  output.resize(ok ? size : 0);
  return ok;
}

bool IsCompressibleType(std::string_view mime) {
  return mime.starts_with("text/") || mime == "application/javascript" ||
         mime == "application/json" || mime == "application/xml" || mime == "image/svg+xml";
}

}  // namespace qvapkg::tool
