/*
 * Paints banner layers onto a copy of the base texture, pixel by pixel on the processor.
 * composeBannerTexture parses the layer list, fetches each dye image once, and looks in the shared
 * cache under a key made from image addresses and the list text. On a miss it blends the layers in
 * list order, taking each pixel's strength from bannerPatternCoverage, and stores the result.
 * Failures on the way return the base image and leave the cache as it was.
 */
#include "meshing/materials/banner_composition.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "meshing/core/banner_patterns.hpp"

namespace Tessaria::Materials {

namespace {

constexpr std::size_t maxLayers = 16;
constexpr std::uint32_t faceWidth = 20;
constexpr std::uint32_t faceHeight = 40;

struct Layer {
  std::string_view pattern;
  std::string_view dye;
};

// The pieces of `text` between `separator`s, empty ones dropped, at most `limit` of them.
std::vector<std::string_view> pieces(std::string_view text, char separator, std::size_t limit) {
  std::vector<std::string_view> result;
  while (!text.empty() && result.size() < limit) {
    const std::size_t at = text.find(separator);
    const std::string_view piece = text.substr(0, at);
    if (!piece.empty()) result.push_back(piece);
    // Leaving here matters: npos + 1 wraps to 0, so nothing would be removed and the last piece
    // would be added again until the limit.
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return result;
}

std::vector<Layer> parseLayers(std::string_view list) {
  std::vector<Layer> layers;
  const auto& dyes = dyeColorNames();
  // The limit applies before the checks below, so 16 unknown items use it up and a valid
  // seventeenth is not painted.
  for (const std::string_view piece : pieces(list, '~', maxLayers)) {
    // The limit is 3 rather than 2 so that "stripe_top.red.x" yields three parts and is refused;
    // with 2 the extra part would go unnoticed.
    const std::vector<std::string_view> parts = pieces(piece, '.', 3);
    if (parts.size() != 2) continue;
    if (!bannerPatternNames().contains(parts[0])) continue;
    if (std::find(dyes.begin(), dyes.end(), parts[1]) == dyes.end()) continue;
    layers.push_back({parts[0], parts[1]});
  }
  return layers;
}

std::string identity(const void* object) {
  // Room for "0x", two hex digits per pointer byte and the terminator: 19 characters with 8-byte
  // pointers.
  char text[2 + 2 * sizeof(void*) + 1];
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

bool isEmblem(std::string_view code) { return bannerEmblemMasks().contains(std::string(code)); }

// The table's conditions, on inner pixels (curly_border also on the outer ring).
bool covers(std::string_view code, std::uint32_t x, std::uint32_t y) {
  // Capital letters are pixel centres and dx, dy their offset from the face's middle at (10, 20).
  // mx and my count pixels to the nearer edge, so x = 17 gives mx = 2. k is the column within a
  // repeat of six.
  const double X = x + 0.5;
  const double Y = y + 0.5;
  const double dx = X - 10;
  const double dy = Y - 20;
  const std::uint32_t mx = std::min(x, 19 - x);
  const std::uint32_t my = std::min(y, 39 - y);
  const std::uint32_t k = x % 6;
  const double r2 = dx * dx + dy * dy;
  if (code == "border") return mx == 1 || my == 1 || ((x == 2 || x == 17) && (y == 2 || y == 37));
  if (code == "curly_border") return (y % 8 > 2 ? mx <= 1 : mx <= 3) || (k < 3 ? my < 4 : my < 2);
  // Courses are seven rows high with rows 0 and 6 left as joints, and every second course is
  // shifted by five columns. At x = 5, row 1 is painted, but row 8 gives (5 + 5) % 10 = 0, a
  // joint.
  if (code == "bricks")
    return y % 7 != 0 && y % 7 != 6 && (x + 5 * ((y / 7) % 2)) % 10 != 0 &&
           (x + 5 * ((y / 7) % 2)) % 10 != 9;
  if (code == "circle") return r2 < 31 && (std::abs(dy) <= 3 || std::abs(dx) <= 4);
  if (code == "rhombus") return std::abs(dy) / 11 + std::abs(dx) / 7 < 1;
  if (code == "cross") return std::abs(X - Y / 2) < 1.8 || std::abs(X + Y / 2 - 20) < 1.8;
  if (code == "straight_cross") return std::abs(dx) < 1.6 || std::abs(Y - 24) < 2;
  if (code == "stripe_center") return std::abs(dx) < 2.2;
  if (code == "stripe_middle") return std::abs(dy) < 2.7;
  if (code == "stripe_left") return x < 5;
  if (code == "stripe_right") return x > 14;
  if (code == "stripe_top") return y < 11;
  if (code == "stripe_bottom") return y > 28;
  if (code == "stripe_downright") return std::abs(X - Y / 2) < 2;
  if (code == "stripe_downleft") return std::abs(X + Y / 2 - 20) < 2;
  if (code == "small_stripes") return x == 3 || x == 7 || x == 12 || x == 16;
  if (code == "half_vertical") return x < 10;
  if (code == "half_vertical_right") return x > 9;
  if (code == "half_horizontal") return y < 20;
  if (code == "half_horizontal_bottom") return y > 19;
  // The face is twice as high as wide, so Y / 2 turns a row into the column where the
  // corner-to-corner line crosses it: X = 10 at Y = 20.
  if (code == "diagonal_left") return X < 20 - Y / 2;
  if (code == "diagonal_right") return X > Y / 2;
  if (code == "diagonal_up_left") return X < Y / 2;
  if (code == "diagonal_up_right") return X > 20 - Y / 2;
  // The coordinates are unsigned and a negative difference would wrap to a huge number, so the
  // corner tests need signed copies.
  const auto sx = static_cast<long>(x);
  const auto sy = static_cast<long>(y);
  // Each square loses only its outermost inner pixel: (1, 1) here, then (18, 1), (1, 38) and (18,
  // 38).
  if (code == "square_top_left") return y < 13 && x < 9 && x + y > 2;
  if (code == "square_top_right") return y < 13 && x > 10 && sy - sx > -17;
  if (code == "square_bottom_left") return y > 26 && x < 9 && sx - sy + 39 > 2;
  if (code == "square_bottom_right") return y > 26 && x > 10 && x + y < 56;
  if (code == "triangle_top") return y < 17 && std::abs(dx) < (17 - Y) * 0.56;
  if (code == "triangle_bottom") return y > 22 && std::abs(dx) < (Y - 23) * 0.56;
  // Teeth six columns wide that narrow downwards: row 1 is full, rows 2 and 3 keep k = 1 to 4,
  // rows 4 and 5 keep k = 2 and 3, and row 6 is empty.
  if (code == "triangles_top") return Y < 7 - 2 * std::abs(k - 2.5);
  if (code == "triangles_bottom") return 7 - 2 * std::abs(k - 2.5) > 40 - Y;
  if (code == "globe")
    return (43 < r2 && r2 < 68) || (std::abs(dx) < 1 && std::abs(dy) < 8) ||
           (std::abs(dy) < 1 && std::abs(dx) < 8) ||
           (3 < std::abs(dx) && std::abs(dx) < 5 && std::abs(dy) < 5);
  return false;
}

}  // namespace

std::uint8_t bannerPatternCoverage(std::string_view code, std::uint32_t x, std::uint32_t y) {
  if (x >= faceWidth || y >= faceHeight) return 0;
  if (code == "base") return 255;
  const bool inner = x >= 1 && x <= 18 && y >= 1 && y <= 38;
  if (code == "gradient" || code == "gradient_up") {
    if (!inner) return 0;
    const std::uint32_t row = code == "gradient" ? 39 - y : y;
    // The integer division must come first, as it makes the steps. For "gradient", y = 1 gives row
    // 38, step 4 and 255; y = 2 gives row 37, 148 / 38 = 3 and 191.
    return static_cast<std::uint8_t>(static_cast<int>((4 * row / 38) * 63.75));
  }
  if (isEmblem(code)) {
    if (x < 4 || x > 14 || y < 9) return 0;
    const auto& rows = bannerEmblemMasks().at(std::string(code));
    // Each mask row covers two pixel rows: y = 9 and 10 read row 0, y = 25 and 26 read row 8. Rows
    // past the mask's end, and columns past a short row's end, count as uncovered.
    const std::size_t r = (y - 9) / 2;
    if (r >= rows.size()) return 0;
    const std::string& row = rows[r];
    return x - 4 < row.size() && row[x - 4] == '#' ? 255 : 0;
  }
  if (!inner && code != "curly_border") return 0;
  return covers(code, x, y) ? 255 : 0;
}

TextureImage composeBannerTexture(const TextureImage& base, std::string_view layers,
                                  FaceImageSource& source) {
  if (!base) return base;
  const std::vector<Layer> parsed = parseLayers(layers);
  if (parsed.empty()) return base;
  std::vector<std::string_view> dyes;
  for (const Layer& layer : parsed) dyes.push_back(layer.dye);
  // Sorting and removing duplicates fetches each dye once and fixes its place in the key. Paint
  // order is unaffected, since `parsed` keeps the list's order.
  std::sort(dyes.begin(), dyes.end());
  dyes.erase(std::unique(dyes.begin(), dyes.end()), dyes.end());
  std::vector<TextureImage> dyeImages;
  for (const std::string_view dye : dyes) {
    // The images are needed before the cache lookup, because their addresses are part of the key;
    // a reloaded dye therefore misses the old entry.
    TextureImage image = source.image("minecraft:block/tessaria_banner_" + std::string(dye));
    if (!image) return base;
    dyeImages.push_back(std::move(image));
  }
  std::string key = identity(base.get());
  key += '|';
  key += layers;
  key += '|';
  for (std::size_t i = 0; i < dyes.size(); ++i) {
    if (i > 0) key += ';';
    key += dyes[i];
    key += ':';
    key += identity(dyeImages[i].get());
  }
  auto& cache = Meshing::bannerTextureCache();
  // The returned pointer shares ownership of the whole cache value, so the image stays valid even
  // if the entry is dropped later.
  if (const auto hit = cache.find(key)) return {hit, &hit->image};

  auto output = bannerCompositionHelper(*base);
  if (!output) return base;
  std::vector<std::vector<std::uint8_t>> dyePixels;
  for (const TextureImage& image : dyeImages) {
    auto pixels = bannerCompositionHelper(*image);
    if (!pixels) return base;
    dyePixels.push_back(std::move(*pixels));
  }
  for (const Layer& layer : parsed) {
    const std::size_t dye =
        static_cast<std::size_t>(std::find(dyes.begin(), dyes.end(), layer.dye) - dyes.begin());
    const std::vector<std::uint8_t>& paint = dyePixels[dye];
    for (std::uint32_t y = 0; y < faceHeight; ++y) {
      for (std::uint32_t x = 0; x < faceWidth; ++x) {
        const unsigned a = bannerPatternCoverage(layer.pattern, x, y);
        if (a == 0) continue;
        // Rows of the full texture are 64 pixels of four bytes, although only 20 columns are
        // painted: pixel (3, 2) starts at (2 × 64 + 3) × 4 = 524. The dye is read at the same
        // offset, so its own shading carries over.
        const std::size_t at = (static_cast<std::size_t>(y) * 64 + x) * 4;
        // Adding 127 rounds to the nearest value. Coverage 127 with paint 200 over 100 sums to
        // 38,200, and (38,200 + 127) / 255 gives 150 where plain division would give 149.
        for (std::size_t c = 0; c < 3; ++c) {
          (*output)[at + c] = static_cast<std::uint8_t>(
              (a * paint[at + c] + (255 - a) * (*output)[at + c] + 127) / 255);
        }
        (*output)[at + 3] = 255;
      }
    }
  }
  auto value = std::make_shared<Meshing::PreviewBannerTextureValue>();
  // Holding the base and dye images keeps their addresses from being reused while the entry lives;
  // otherwise a new image at an old address could match this key.
  value->sources.push_back(base);
  for (const TextureImage& image : dyeImages) value->sources.push_back(image);
  value->image = Image{64, 64, std::move(*output)};
  cache.insert(std::move(key), value, Meshing::bannerTextureCost);
  return {value, &value->image};
}

}  // namespace Tessaria::Materials
