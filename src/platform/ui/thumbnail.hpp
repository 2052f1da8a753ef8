// Covers and previews from outside as bounded thumbnails: the first image of PNG, JPEG or WebP
// data, decoded under the image budget and scaled so that its longest side is at most 1280
// pixels (never enlarged). Its size in device-independent pixels is its pixel size.
#pragma once

#include <QImage>
#include <optional>
#include <string_view>

#include "platform/image.hpp"

namespace Tessaria::UI {

inline constexpr int thumbnailMaxPixelSize = 1280;

// The size a width × height image is scaled to: the same ratio, the longest side at most
// `maxSide`, each side at least 1 pixel.
QSize thumbnailSize(int width, int height, int maxSide = thumbnailMaxPixelSize);

// None for data that is no image, is damaged or truncated, or declares more pixels than `limits`.
std::optional<QImage> downsampledImage(std::string_view bytes, const ImageLimits& limits = {});

}  // namespace Tessaria::UI
