/*
 * Turns names, materials, texels and vertex colours into RGBA values, holding no state and leaving
 * its inputs unchanged. For a triangle, faceColor is the entry point: it samples the texture with
 * sampleTexel and tints the texel with materialBaseColor, or falls back to vertex colours. The
 * name lookup and the image average stand apart from that path and can be called alone. An empty
 * optional means that no colour applies, so the caller can try another source, whereas sampleTexel
 * and materialBaseColor answer white when they have nothing to go by.
 */
#include "importers/mesh/obj_colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "importers/mesh/obj_text.hpp"

namespace Tessaria::OBJLoader {
namespace {

// One colour and up to four words that select it. A row with fewer words leaves its last slots as
// empty views, which the lookup has to skip.
struct NameColor {
  std::array<std::string_view, 4> words;
  ColorRGBA color;
};

// Tested in order; the first row with a word in the name wins. "hvd" is matched as a whole word.
constexpr std::array<NameColor, 13> nameColors = {{
    {{"feather"}, {0.96f, 0.93f, 0.88f, 1}},
    {{"nimbus", "cloud"}, {0.92f, 0.96f, 1.0f, 1}},
    {{"heart", "haert", "hvd", "valentine"}, {0.86f, 0.08f, 0.18f, 1}},
    {{"tape", "ribbon", "bow"}, {0.98f, 0.69f, 0.78f, 1}},
    {{"gold"}, {0.95f, 0.72f, 0.24f, 1}},
    {{"wood", "brown"}, {0.55f, 0.34f, 0.18f, 1}},
    {{"black"}, {0.02f, 0.02f, 0.025f, 1}},
    {{"white"}, {0.96f, 0.96f, 0.94f, 1}},
    {{"red"}, {0.85f, 0.06f, 0.08f, 1}},
    {{"pink"}, {0.96f, 0.36f, 0.56f, 1}},
    {{"blue"}, {0.14f, 0.36f, 0.86f, 1}},
    {{"green"}, {0.16f, 0.58f, 0.24f, 1}},
    {{"yellow"}, {0.95f, 0.82f, 0.18f, 1}},
}};

// Rounds half away from zero.
std::int64_t roundedIndex(float value) noexcept {
  return static_cast<std::int64_t>(std::round(value));
}

}  // namespace

// Lower-cases the name and turns "_" and "-" into spaces before searching. Row order settles names
// with several words: "Gold Ribbon" takes the ribbon colour because that row stands before gold,
// and "redwood" takes wood before red.
std::optional<ColorRGBA> colorFromMaterialName(std::string_view name) {
  std::string prepared = lowercased(name);
  std::replace(prepared.begin(), prepared.end(), '_', ' ');
  std::replace(prepared.begin(), prepared.end(), '-', ' ');
  std::vector<std::string_view> words;
  splitOBJWords(prepared, words);
  for (const NameColor& row : nameColors) {
    for (const std::string_view word : row.words) {
      // An empty word is found at position 0 of every string, so without this skip the first row
      // would win for every name.
      if (word.empty()) continue;
      // "hvd_01" has become "hvd 01" by now and matches as a word, while "shvd" does not. The
      // other words match anywhere, so "tired" counts as "red".
      const bool found = word == "hvd" ? std::find(words.begin(), words.end(), word) != words.end()
                                       : prepared.find(word) != std::string::npos;
      if (found) return row.color;
    }
  }
  return std::nullopt;
}

ColorRGBA materialBaseColor(const OBJMaterial& material) {
  ColorRGBA color = material.diffuseColor.value_or(ColorRGBA{1, 1, 1, 1});
  // Only an exact zero in all three channels counts as black; alpha is not tested. A material
  // without Kd is already white here and skips the file name test.
  if (color[0] == 0 && color[1] == 0 && color[2] == 0 && material.diffuseTexturePath) {
    std::string path = *material.diffuseTexturePath;
    // With "/" as the separator, stem() drops the folders of a path written with backslashes, so a
    // folder called "albedo" cannot pass for a file name word.
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::vector<std::string> words =
        splitAlphanumericWords(lowercased(std::filesystem::path(path).stem().string()));
    bool baseColor = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "albedo" || words[i] == "basecolor" ||
          (words[i] == "base" && i + 1 < words.size() && words[i + 1] == "color")) {
        baseColor = true;
      }
    }
    if (baseColor) return {1, 1, 1, material.diffuseColor ? (*material.diffuseColor)[3] : 1.0f};
  }
  return color;
}

ColorRGBA sampleTexel(const Image& image, float u, float v) noexcept {
  // Infinity minus its floor is NaN, and converting NaN to an integer is undefined, so such
  // coordinates must leave before the wrap.
  if (image.empty() || !std::isfinite(u) || !std::isfinite(v)) return {1, 1, 1, 1};
  const auto wrapped = [](float t, std::int32_t size) {
    // The fraction is spread over 0 to size - 1. With size 4, t = 0.5 gives 1.5 and so index 2, t
    // = -0.25 wraps to 0.75 and gives 2.25, index 2, and t = 1 wraps to index 0.
    const std::int64_t index = roundedIndex((t - std::floor(t)) * static_cast<float>(size - 1));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(index, 0, size - 1));
  };
  const std::uint8_t* p = image.pixel(wrapped(u, image.width), wrapped(v, image.height));
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::optional<ColorRGBA> faceColor(const Triangle& triangle, const OBJRawModel& model,
                                   const OBJMaterial* material, const Image* texture) {
  const auto hasCoordinate = [&](const OBJFaceVertex& corner) {
    return corner.hasTexcoord() &&
           static_cast<std::size_t>(corner.texcoordIndex) < model.texcoords.size();
  };
  if (texture != nullptr && std::all_of(triangle.begin(), triangle.end(), hasCoordinate)) {
    float u = 0;
    float v = 0;
    for (const OBJFaceVertex& corner : triangle) {
      u += model.texcoords[static_cast<std::size_t>(corner.texcoordIndex)].x;
      v += model.texcoords[static_cast<std::size_t>(corner.texcoordIndex)].y;
    }
    // The mean is taken before wrapping. For u of 0.75, 1 and 1.25 it is 1, which wraps to 0;
    // wrapping each corner first would give a mean of 1/3, a place the triangle does not cover.
    const ColorRGBA texel = sampleTexel(*texture, u / 3, v / 3);
    const ColorRGBA tint =
        material != nullptr ? materialBaseColor(*material) : ColorRGBA{1, 1, 1, 1};
    return ColorRGBA{texel[0] * tint[0], texel[1] * tint[1], texel[2] * tint[2],
                     texel[3] * tint[3]};
  }
  ColorRGBA sum{0, 0, 0, 0};
  int count = 0;
  for (const OBJFaceVertex& corner : triangle) {
    const auto index = static_cast<std::size_t>(corner.vertexIndex);
    // Corners without a usable colour are left out of the count as well as the sum, so they don't
    // darken the mean. The material's tint plays no part on this path.
    if (corner.vertexIndex < 0 || index >= model.vertexColors.size()) continue;
    const std::optional<ColorRGBA>& color = model.vertexColors[index];
    if (!color) continue;
    for (int k = 0; k < 4; ++k) sum[k] += (*color)[k];
    ++count;
  }
  if (count == 0) return std::nullopt;
  for (float& c : sum) c /= static_cast<float>(count);
  return sum;
}

std::optional<ColorRGBA> averageImageColor(const Image& image) {
  if (image.empty()) return std::nullopt;
  const std::int32_t width = std::min(image.width, 64);
  const std::int32_t height = std::min(image.height, 64);
  // Each target pixel is the box mean of the source pixels it covers, rounded to a byte as a
  // drawn bitmap holds it.
  double sums[4] = {0, 0, 0, 0};
  for (std::int32_t ty = 0; ty < height; ++ty) {
    const std::int64_t y0 = std::int64_t{ty} * image.height / height;
    // Each box ends where the next begins, so every source row is used once. For 200 pixels shrunk
    // to 64, the boxes start at 0, 3, 6, 9 and so on, and are 3 or 4 wide. The 64-bit products
    // keep large sizes from overflowing.
    const std::int64_t y1 = std::max(y0 + 1, std::int64_t{ty + 1} * image.height / height);
    for (std::int32_t tx = 0; tx < width; ++tx) {
      const std::int64_t x0 = std::int64_t{tx} * image.width / width;
      const std::int64_t x1 = std::max(x0 + 1, std::int64_t{tx + 1} * image.width / width);
      std::uint64_t box[4] = {0, 0, 0, 0};
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          const std::uint8_t* p =
              image.pixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
          for (int k = 0; k < 4; ++k) box[k] += p[k];
        }
      }
      const auto area = static_cast<double>((y1 - y0) * (x1 - x0));
      // Every target pixel weighs the same, whatever the area of its box, and the colour channels
      // are not weighted by alpha.
      for (int k = 0; k < 4; ++k) sums[k] += std::round(static_cast<double>(box[k]) / area);
    }
  }
  const double pixels = static_cast<double>(width) * height;
  return ColorRGBA{
      static_cast<float>(sums[0] / 255.0 / pixels), static_cast<float>(sums[1] / 255.0 / pixels),
      static_cast<float>(sums[2] / 255.0 / pixels), static_cast<float>(sums[3] / 255.0 / pixels)};
}

std::optional<ColorRGBA> averageTextureFileColor(const std::filesystem::path& file,
                                                 ImageCache& images) {
  const std::shared_ptr<const Image> image = images.decode(file);
  if (!image) return std::nullopt;
  return averageImageColor(*image);
}

}  // namespace Tessaria::OBJLoader
