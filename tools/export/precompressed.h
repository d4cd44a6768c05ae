// The precompressed siblings that static servers send in place of a file
// (FILE.gz, FILE.br), compressed once at the highest settings since the
// work is done at export time, not per request.
#ifndef QVAPKG_TOOLS_EXPORT_PRECOMPRESSED_H_
#define QVAPKG_TOOLS_EXPORT_PRECOMPRESSED_H_

#include <string>
#include <string_view>

namespace qvapkg::tool {

// A gzip stream (RFC 1952) with no name and no time stamp, so that the same
// input always gives the same bytes.  False only when zlib fails.
bool GzipCompress(std::string_view input, std::string& output);

// A brotli stream at quality 11 in text mode.  False only when the encoder
// fails.
bool BrotliCompress(std::string_view input, std::string& output);

// Whether a response of this MIME type is text that compresses: text/*,
// scripts, JSON, XML and SVG.
bool IsCompressibleType(std::string_view mime);

}  // namespace qvapkg::tool

#endif  // QVAPKG_TOOLS_EXPORT_PRECOMPRESSED_H_
