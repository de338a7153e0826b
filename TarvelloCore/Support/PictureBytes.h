#pragma once
// The bytes of a picture from outside made fit for a decoder whose memory is bounded by the
// pixels alone: what a file may carry beside its pixels (text, profiles, compressed layers of
// its own) is taken out, or expanded here within a hard bound, before the decoder sees it.
//
// A PNG may carry any number of compressed text chunks, each unpacked whole by the decoder;
// an icon folder (ICO) holds whole PNGs; a compressed SVG unpacks to any size. None of these
// costs more than the bounds given here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello::picturebytes {

// Whether `bytes` start as a PNG does.
bool isPng(std::string_view bytes);

// The width and height a PNG's header gives; nothing when it has no readable header.
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
std::optional<Size> pngSize(std::string_view png);

// The PNG with only the chunks that make its pixels (its header, palette, transparency, image
// data and end), each kept as it was; nothing when it is cut short, malformed, or needs a
// chunk no decoder knows.
std::optional<std::string> pngPixelsOnly(std::string_view png);

// An icon folder (ICO or CUR) with each PNG image inside it reduced as above, the others kept;
// nothing when it is malformed or one of its images (PNG or bitmap) holds more than
// `maxPixels` pixels, whatever its directory says.
std::optional<std::string> iconFolderPixelsOnly(std::string_view ico, std::int64_t maxPixels);

// Whether `bytes` start as gzip data (a compressed SVG) does.
bool isGzip(std::string_view bytes);

// The first gzip member of `bytes` expanded; nothing when it is broken or would expand past
// `maxBytes` (the expansion stops there).
std::optional<std::string> gunzipAtMost(std::string_view bytes, std::size_t maxBytes);

} // namespace tarvello::picturebytes
