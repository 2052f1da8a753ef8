// Covers and previews from outside as bounded thumbnails: the first image of PNG, JPEG or WebP
// data, decoded under the image budget and scaled so that its longest side is at most 1280
// pixels (never enlarged). Its size in device-independent pixels is its pixel size. And the
// small encoded thumbnail of an image file that the world edits keep with their undo entries.
#pragma once

#include <QImage>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/image.hpp"

namespace Tessaria::UI {

inline constexpr int thumbnailMaxPixelSize = 1280;

// The size a width × height image is scaled to: the same ratio, the longest side at most
// `maxSide`, each side at least 1 pixel.
QSize thumbnailSize(int width, int height, int maxSide = thumbnailMaxPixelSize);

// None for data that is no image, is damaged or truncated, or declares more pixels than `limits`.
// The longest side is at most `maxSide`.
std::optional<QImage> downsampledImage(std::string_view bytes, const ImageLimits& limits = {},
                                       int maxSide = thumbnailMaxPixelSize);

// The longest side of thumbnailOfImageFile's images, and the most bytes and pixels it reads.
inline constexpr int imageFileThumbnailSide = 216;
inline constexpr std::size_t imageFileThumbnailMaxBytes = std::size_t{64} << 20;
inline constexpr std::int64_t imageFileThumbnailMaxPixels = std::int64_t{8192} * 8192;

// The image in the file at the absolute path `file` (a regular file, no symbolic link in its last
// component) scaled to at most imageFileThumbnailSide pixels on its longer side, encoded as PNG
// when some pixel is not fully opaque, else as JPEG of quality 0.9. None for a relative path, a
// file that cannot be read, is larger than imageFileThumbnailMaxBytes or is no whole image, an
// image of more than imageFileThumbnailMaxPixels pixels, or a failed encoding.
std::optional<std::string> thumbnailOfImageFile(const std::filesystem::path& file);

}  // namespace Tessaria::UI
