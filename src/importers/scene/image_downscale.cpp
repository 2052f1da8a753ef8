#include "importers/scene/image_downscale.hpp"

#include <algorithm>
#include <cmath>

namespace Tessaria {
namespace {

// For one axis: the source pixels each target pixel covers, with their weights (summing to 1).
struct Span {
  std::int32_t first = 0;
  std::vector<float> weights;
};

std::vector<Span> coverage(std::int32_t source, std::int32_t target) {
  std::vector<Span> spans(static_cast<std::size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (std::int32_t t = 0; t < target; ++t) {
    const double start = t * step;
    const double end = (t + 1) * step;
    Span& span = spans[static_cast<std::size_t>(t)];
    span.first = static_cast<std::int32_t>(std::floor(start));
    const auto last =
        std::min<std::int32_t>(source - 1, static_cast<std::int32_t>(std::ceil(end)) - 1);
    for (std::int32_t s = span.first; s <= last; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      span.weights.push_back(static_cast<float>(covered / step));
    }
  }
  return spans;
}

}  // namespace

std::vector<std::uint8_t> downscaleRGBA(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                        std::int32_t height, std::int32_t targetWidth,
                                        std::int32_t targetHeight, DownscaleAlpha alpha) {
  const std::vector<Span> columns = coverage(width, targetWidth);
  const std::vector<Span> rows = coverage(height, targetHeight);
  // Straight colours are averaged weighted by their alpha (as their premultiplied form would be),
  // with the plain average kept for target pixels that cover only transparent ones.
  const bool straight = alpha == DownscaleAlpha::straight;
  const std::size_t channels = straight ? 7 : 4;
  const auto add = [straight](float* sum, float weight, const std::uint8_t* p) {
    for (int k = 0; k < 4; ++k) sum[k] += weight * p[k];
    if (!straight) return;
    const float covered = weight * p[3] / 255.0f;
    for (int k = 0; k < 3; ++k) sum[4 + k] += covered * p[k];
  };
  // Per target row: each source row it covers is scaled horizontally and added with its weight.
  // A source row shared by two target rows is scaled twice, which keeps the working set to two
  // float rows instead of a scaled copy of the whole image.
  const std::size_t rowFloats = static_cast<std::size_t>(targetWidth) * channels;
  std::vector<float> scaledRow(rowFloats);
  std::vector<float> sums(rowFloats);
  const std::size_t rowBytes = static_cast<std::size_t>(targetWidth) * 4;
  std::vector<std::uint8_t> result(rowBytes * static_cast<std::size_t>(targetHeight));
  const auto byte = [](float value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
  };
  for (std::int32_t y = 0; y < targetHeight; ++y) {
    const Span& rowSpan = rows[static_cast<std::size_t>(y)];
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (std::size_t r = 0; r < rowSpan.weights.size(); ++r) {
      const std::uint8_t* source = rgba.data() + (static_cast<std::size_t>(rowSpan.first) + r) *
                                                     static_cast<std::size_t>(width) * 4;
      std::fill(scaledRow.begin(), scaledRow.end(), 0.0f);
      for (std::int32_t x = 0; x < targetWidth; ++x) {
        const Span& span = columns[static_cast<std::size_t>(x)];
        float* sum = scaledRow.data() + static_cast<std::size_t>(x) * channels;
        const std::uint8_t* p = source + static_cast<std::size_t>(span.first) * 4;
        for (const float weight : span.weights) {
          add(sum, weight, p);
          p += 4;
        }
      }
      const float weight = rowSpan.weights[r];
      for (std::size_t i = 0; i < rowFloats; ++i) sums[i] += weight * scaledRow[i];
    }
    std::uint8_t* out = result.data() + static_cast<std::size_t>(y) * rowBytes;
    for (std::int32_t x = 0; x < targetWidth; ++x) {
      const float* sum = sums.data() + static_cast<std::size_t>(x) * channels;
      std::uint8_t* pixel = out + static_cast<std::size_t>(x) * 4;
      pixel[3] = byte(sum[3]);
      for (int k = 0; k < 3; ++k) {
        if (!straight) {
          // Premultiplied input stays premultiplied: a colour cannot exceed its alpha after
          // averaging, except by rounding, which the bound removes.
          pixel[k] = std::min(byte(sum[k]), pixel[3]);
        } else {
          const float coverage = sum[3] / 255.0f;
          pixel[k] = byte(coverage > 0 ? sum[4 + k] / coverage : sum[k]);
        }
      }
    }
  }
  return result;
}

}  // namespace Tessaria
