// The picture steps of covers and snapshots: the content box of a rendered picture against the
// preview background, the crop centred on a canvas of the picture's size, the 512 × 512 cover,
// and the snapshot JPEG.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/image.hpp"

namespace Tessaria {

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The preview background (242, 244, 247).
inline constexpr std::uint8_t snapshotBackground[3] = {242, 244, 247};
inline constexpr double snapshotJpegQuality = 0.82;
inline constexpr std::int32_t coverSide = 512;

// The box of pixels that differ from the background (alpha above 12, summed RGB difference above
// 22), widened by 18 % of its longer side and clamped to the picture; none without such pixels.
std::optional<PixelRect> findSnapshotContentRect(const Image& image);

// `rect` of the image scaled to fit and centred on an opaque background canvas of the image's size.
std::optional<Image> fitSnapshotCrop(const Image& image, const PixelRect& rect);

// The content crop fitted into the picture's size; `onCrop` receives the rectangle.
std::optional<Image> cropSnapshotImage(const Image& image,
                                       const std::function<void(const PixelRect&)>& onCrop = {});

// The image aspect-filled and centred on a 512 × 512 white canvas, as encodeCoverJPEG gives it;
// none when empty.
std::optional<std::string> normalizeCoverImage(const Image& image);

// JPEG at quality 0.82, lowered by 0.06 down to 0.58 while the bytes exceed coverTargetBytes (at
// most five encodings; a failed re-encoding keeps the last one that worked); none when empty or
// when the first encoding fails.
std::optional<std::string> encodeCoverJPEG(const Image& image);
inline constexpr std::size_t coverTargetBytes = 48'000;

// The image scaled down, aspect kept, so that its longer side is at most `maxSide` pixels; an
// image that fits is returned as it is.
Image thumbnailImage(const Image& image, std::int32_t maxSide);

// JPEG of quality 0.82; none for an empty image.
std::optional<std::string> jpegSnapshotData(const Image& image);

}  // namespace Tessaria
