/*
 * Prepares icon data in two independent steps: SplitIco cuts an ICO file into single-image files,
 * and ArgbNetworkOrder reorders decoded pixels. Malformed input yields fewer images or an empty
 * result, not an error.
 */
#include "backends/common/IconPixmaps.h"

#include <cstddef>
#include <utility>

namespace backends {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

// The caller must have checked that at + count lies within bytes.
std::uint32_t ReadLittle(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so 16 00 00 00 (hex) reads as 22.
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void WriteLittle(std::string& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<std::string> SplitIco(std::string_view ico) {
  std::vector<std::string> images;
  if (ico.size() < kHeaderSize || ReadLittle(ico, 0, 2) != 0) return images;
  std::uint32_t type = ReadLittle(ico, 2, 2);
  // 1 is an icon, 2 a cursor (the same layout, hot spots in place of planes and depth).
  if (type != 1 && type != 2) return images;
  std::uint32_t count = ReadLittle(ico, 4, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t entry = kHeaderSize + i * kEntrySize;
    // A directory cut short ends the loop, but the images already split are kept.
    if (entry + kEntrySize > ico.size()) break;
    std::uint32_t size = ReadLittle(ico, entry + 8, 4);
    std::uint32_t offset = ReadLittle(ico, entry + 12, 4);
    // The offset test must come before the subtraction, which would otherwise wrap; adding offset
    // and size instead could overflow 32 bits.
    if (size == 0 || offset > ico.size() || size > ico.size() - offset) continue;
    std::string image(ico.substr(0, 4));
    WriteLittle(image, 1, 2);
    image += ico.substr(entry, 12);
    // The entry's first 12 bytes are copied as they were, but its offset must be rewritten: the
    // image now starts right behind the only entry, at 6 + 16 = 22.
    WriteLittle(image, kHeaderSize + kEntrySize, 4);
    image += ico.substr(offset, size);
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<std::uint8_t> ArgbNetworkOrder(const std::uint8_t* pixels, int width, int height,
                                           int stride, int channels) {
  std::vector<std::uint8_t> argb;
  if (width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return argb;
  argb.reserve(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Each row is located by stride, so padding after the last pixel is skipped.
    const std::uint8_t* pixel = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, pixel += channels) {
      argb.push_back(channels == 4 ? pixel[3] : 0xFF);
      argb.push_back(pixel[0]);
      argb.push_back(pixel[1]);
      argb.push_back(pixel[2]);
    }
  }
  return argb;
}

}  // namespace backends
