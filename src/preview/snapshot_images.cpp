/*
 * Finds the drawn content in a rendered picture, scales crops and covers onto opaque canvases, and
 * encodes the results as JPEG. cropSnapshotImage runs findSnapshotContentRect and then
 * fitSnapshotCrop; normalizeCoverImage fills a square canvas and hands it to encodeCoverJPEG. The
 * scaling goes through drawScaled, which blends onto a target that its caller has already sized
 * and filled. The functions share no mutable state, so the order of calls matters only inside
 * these chains.
 */
#include "preview/snapshot_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/error.hpp"

namespace Tessaria {

namespace {

// Draws the source rectangle (x, y, w, h in source pixels, fractional allowed) scaled into the
// destination rectangle of `target` with bilinear sampling, source-over onto what is there.
void drawScaled(const Image& source, double sx, double sy, double sw, double sh, Image& target,
                double dx, double dy, double dw, double dh) {
  // The loops visit only target pixels that the rectangle touches, clipped to the canvas. An
  // aspect-filled cover runs past it: a 300 × 100 image on the 512 canvas has dx = -512 and dw =
  // 1536, and x still runs from 0 to 511.
  const auto x0 = static_cast<std::int32_t>(std::max(0.0, std::floor(dx)));
  const auto y0 = static_cast<std::int32_t>(std::max(0.0, std::floor(dy)));
  const auto x1 = static_cast<std::int32_t>(std::min<double>(target.width, std::ceil(dx + dw)));
  const auto y1 = static_cast<std::int32_t>(std::min<double>(target.height, std::ceil(dy + dh)));
  for (std::int32_t y = y0; y < y1; ++y) {
    // Coverage of the destination pixel by the drawn rectangle, for its edges.
    const double coverY = std::clamp(std::min(y + 1.0, dy + dh) - std::max<double>(y, dy), 0.0, 1.0);
    // Maps the centre of the target pixel back into the source, on a scale where whole numbers are
    // pixel centres. When halving from the origin, y = 0 gives 0.5 × 2 - 0.5 = 0.5, midway between
    // rows 0 and 1.
    const double v = sy + (y + 0.5 - dy) / dh * sh - 0.5;
    const double fy = v - std::floor(v);
    // v can fall below 0 or past the last centre, so both rows are kept inside the picture. The
    // limits are those of the whole source, not of the crop, so samples at a crop's edge may take
    // in rows just outside it.
    const auto row0 = std::clamp(static_cast<std::int32_t>(std::floor(v)), 0, source.height - 1);
    const auto row1 = std::clamp(row0 + 1, 0, source.height - 1);
    for (std::int32_t x = x0; x < x1; ++x) {
      const double coverX =
          std::clamp(std::min(x + 1.0, dx + dw) - std::max<double>(x, dx), 0.0, 1.0);
      const double u = sx + (x + 0.5 - dx) / dw * sw - 0.5;
      const double fx = u - std::floor(u);
      const auto col0 = std::clamp(static_cast<std::int32_t>(std::floor(u)), 0, source.width - 1);
      const auto col1 = std::clamp(col0 + 1, 0, source.width - 1);
      const std::uint8_t* a = source.pixel(col0, row0);
      const std::uint8_t* b = source.pixel(col1, row0);
      const std::uint8_t* c = source.pixel(col0, row1);
      const std::uint8_t* d = source.pixel(col1, row1);
      std::array<double, 4> sample{};
      for (int k = 0; k < 4; ++k) {
        // Coverage scales the alpha together with the colours, so a partly covered edge pixel
        // blends in proportion.
        sample[k] = ((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy) *
                    coverX * coverY;
      }
      std::uint8_t* out = target.pixel(x, y);
      // The formula takes colours as already multiplied by their alpha. An opaque sample at half
      // coverage has alpha 127.5, so half of the old value stays.
      const double keep = 1 - sample[3] / 255.0;
      for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<std::uint8_t>(std::clamp(std::lround(sample[k] + out[k] * keep), 0L, 255L));
      }
    }
  }
}

Image filled(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g,
             std::uint8_t b) {
  Image image = Image::transparent(width, height);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = r;
    image.pixels[i + 1] = g;
    image.pixels[i + 2] = b;
    image.pixels[i + 3] = 255;
  }
  return image;
}

}  // namespace

std::optional<PixelRect> findSnapshotContentRect(const Image& image) {
  if (image.empty()) return std::nullopt;
  // The limits start inverted, so the first content pixel sets all four; maxX still at -1 after
  // the scan means there was none.
  std::int32_t minX = image.width, minY = image.height, maxX = -1, maxY = -1;
  for (std::int32_t y = 0; y < image.height; ++y) {
    for (std::int32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = image.pixel(x, y);
      const int difference = std::abs(p[0] - snapshotBackground[0]) +
                             std::abs(p[1] - snapshotBackground[1]) +
                             std::abs(p[2] - snapshotBackground[2]);
      // Both limits still count as background. For example (235, 236, 240) differs by 7 + 8 + 7 =
      // 22 and is skipped.
      if (p[3] <= 12 || difference <= 22) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  if (maxX < 0) return std::nullopt;
  const std::int32_t w = maxX - minX + 1;
  const std::int32_t h = maxY - minY + 1;
  // One margin serves both directions: content of 10 × 80 gets round(14.4) = 14 pixels on each
  // side. Clamping can shorten it at a border, so the content need not sit in the middle of the
  // result.
  const auto margin = static_cast<std::int32_t>(std::lround(std::max(w, h) * 0.18));
  const std::int32_t x0 = std::max(minX - margin, 0);
  const std::int32_t y0 = std::max(minY - margin, 0);
  const std::int32_t x1 = std::min(maxX + margin, image.width - 1);
  const std::int32_t y1 = std::min(maxY + margin, image.height - 1);
  return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::optional<Image> fitSnapshotCrop(const Image& image, const PixelRect& rect) {
  // The least size of 1 also keeps the divisions for k from dividing by zero.
  if (image.empty() || rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 ||
      rect.x + rect.width > image.width || rect.y + rect.height > image.height) {
    return std::nullopt;
  }
  Image canvas = filled(image.width, image.height, snapshotBackground[0], snapshotBackground[1],
                        snapshotBackground[2]);
  // The smaller ratio lets the whole crop fit. A 38 × 100 crop of a 100 × 100 picture gives k = 1
  // and bands of 31 pixels left and right.
  const double k = std::min(double(image.width) / rect.width, double(image.height) / rect.height);
  const double w = rect.width * k;
  const double h = rect.height * k;
  drawScaled(image, rect.x, rect.y, rect.width, rect.height, canvas, (image.width - w) / 2,
             (image.height - h) / 2, w, h);
  return canvas;
}

std::optional<Image> cropSnapshotImage(const Image& image,
                                       const std::function<void(const PixelRect&)>& onCrop) {
  const std::optional<PixelRect> rect = findSnapshotContentRect(image);
  if (!rect) return std::nullopt;
  std::optional<Image> fitted = fitSnapshotCrop(image, *rect);
  // Called only after a successful fit, with the rectangle in pixels of the uncropped picture.
  if (fitted && onCrop) onCrop(*rect);
  return fitted;
}

std::optional<std::string> normalizeCoverImage(const Image& image) {
  if (image.empty()) return std::nullopt;
  Image canvas = filled(coverSide, coverSide, 255, 255, 255);
  // Aspect fill: the shorter side spans the canvas, the longer one is cut evenly.
  const double k = std::max(double(coverSide) / image.width, double(coverSide) / image.height);
  const double w = image.width * k;
  const double h = image.height * k;
  drawScaled(image, 0, 0, image.width, image.height, canvas, (coverSide - w) / 2,
             (coverSide - h) / 2, w, h);
  return encodeCoverJPEG(canvas);
}

std::optional<std::string> encodeCoverJPEG(const Image& image) {
  if (image.empty()) return std::nullopt;
  // Qualities in hundredths, so that the steps land exactly on 0.58.
  int quality = 82;
  std::string jpeg;
  try {
    jpeg = encodeJPEG(image, quality / 100.0);
  } catch (const Error&) {
    return std::nullopt;
  }
  // The qualities run 82, 76, 70, 64, 58. The loop ends at 58 even if the bytes still exceed the
  // target, so callers must not take coverTargetBytes as a guarantee.
  while (jpeg.size() > coverTargetBytes && quality > 58) {
    quality = std::max(58, quality - 6);
    try {
      jpeg = encodeJPEG(image, quality / 100.0);
    } catch (const Error&) {
      // When encodeJPEG throws, the assignment has not happened, so jpeg still holds the previous,
      // larger encoding.
      break;
    }
  }
  return jpeg;
}

Image thumbnailImage(const Image& image, std::int32_t maxSide) {
  if (image.empty() || std::max(image.width, image.height) <= maxSide) return image;
  const double k = double(maxSide) / std::max(image.width, image.height);
  // A very narrow picture could round to 0: 10000 × 3 at maxSide 1280 has a height of 0.384, which
  // is raised to 1.
  const auto width = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image.width * k)));
  const auto height =
      std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(image.height * k)));
  // On a transparent target the blend adds nothing to the samples, so the picture keeps its own
  // alpha.
  Image scaled = Image::transparent(width, height);
  drawScaled(image, 0, 0, image.width, image.height, scaled, 0, 0, width, height);
  return scaled;
}

std::optional<std::string> jpegSnapshotData(const Image& image) {
  if (image.empty()) return std::nullopt;
  return encodeJPEG(image, snapshotJpegQuality);
}

}  // namespace Tessaria
