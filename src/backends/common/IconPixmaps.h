// The icon as a D-Bus notification-area host (a StatusNotifierItem's IconPixmap) takes it: one
// image per size, each ARGB32 in network byte order. Image decoders hand an ICO file's best
// image only, so the file is first split into one file per image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace backends {

// Each image of an ICO file as an ICO file of its own, in the file's order. An entry whose data
// lie outside the file is left out; a file that is no icon gives none.
std::vector<std::string> SplitIco(std::string_view ico);

// `height` rows of `width` pixels, `stride` bytes apart, each R, G, B and, with 4 channels, A
// (3 channels are opaque), as A, R, G, B bytes: ARGB32 in network byte order.
std::vector<std::uint8_t> ArgbNetworkOrder(const std::uint8_t* pixels, int width, int height,
                                           int stride, int channels);

}  // namespace backends
