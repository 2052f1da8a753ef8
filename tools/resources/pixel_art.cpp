/*
 * Paints the program's own textures from colours, simple shapes and seeded noise, without reading
 * any picture. ownArtTextures drives the work: it calls one painter per texture, picks a painter
 * by the words of the name for block textures, fills the sprite sheet, and returns the list sorted
 * by path with duplicates refused. Painters start from a transparent or already painted image and
 * lay later shapes over earlier ones, so the order of the steps decides what stays visible. Noise
 * comes from a PixelRandom seeded with a text, so the same seed and arguments give the same pixels
 * on every run. Adding, removing or reordering random draws inside a painter therefore changes the
 * pixels that follow.
 */
#include "pixel_art.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "generator_support.hpp"

namespace Tessaria::Resources {
namespace {

// Both folders end in a slash because the file name is appended to them directly.
constexpr const char* ownFolder = "Core/Blocks/block_ai_comic/";
constexpr const char* chestFolder = "Core/Blocks/entity_chest/";

int clampByte(int value) { return std::clamp(value, 0, 255); }

// Adds the same amount to each channel, so the brightness moves. Clamping can flatten dark or
// bright colours: {20, 21, 25} shaded by -30 is plain black.
RGB shade(RGB c, int delta) {
  return {clampByte(c.r + delta), clampByte(c.g + delta), clampByte(c.b + delta)};
}

// Blends in whole numbers, with +50 to round to the nearest. percentOfB must lie in 0 to 100.
// Mixing 70 and 220 at 37 gives (4410 + 8140 + 50) / 100 = 126.
RGB mix(RGB a, RGB b, int percentOfB) {
  const auto blend = [percentOfB](int x, int y) {
    return (x * (100 - percentOfB) + y * percentOfB + 50) / 100;
  };
  return {blend(a.r, b.r), blend(a.g, b.g), blend(a.b, b.b)};
}

// Stores a colour with its alpha, premultiplied as the image type holds it.
void put(Image& image, int x, int y, RGB c, int alpha = 255) {
  // Pixels outside the picture are dropped, so a painter may let a shape run over the edge.
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  std::uint8_t* p = image.pixel(x, y);
  // The pixel is replaced, not blended with what was there, so alpha 0 cuts a hole. The +127
  // rounds to the nearest: 236 at alpha 128 is stored as (30208 + 127) / 255 = 118. Alpha itself
  // is not clamped and must be 0 to 255.
  p[0] = static_cast<std::uint8_t>((clampByte(c.r) * alpha + 127) / 255);
  p[1] = static_cast<std::uint8_t>((clampByte(c.g) * alpha + 127) / 255);
  p[2] = static_cast<std::uint8_t>((clampByte(c.b) * alpha + 127) / 255);
  p[3] = static_cast<std::uint8_t>(alpha);
}

// Takes one draw per pixel, row by row, and uses it for all three channels, so the noise varies
// the brightness. spread must not be negative, as it forms the range -spread to spread.
void fillRect(Image& image, int x0, int y0, int w, int h, RGB c, PixelRandom& random, int spread) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) put(image, x, y, shade(c, random.between(-spread, spread)));
  }
}

// A line one pixel thick along the inner edge of the w × h rectangle. It takes no random draws, so
// adding a frame does not change the noise around it.
void frame(Image& image, int x0, int y0, int w, int h, RGB c) {
  for (int x = x0; x < x0 + w; ++x) {
    put(image, x, y0, c);
    put(image, x, y0 + h - 1, c);
  }
  for (int y = y0; y < y0 + h; ++y) {
    put(image, x0, y, c);
    put(image, x0 + w - 1, y, c);
  }
}

// Digits of a 3 × 5 font, rows from the top, three bits each (high bit left).
constexpr std::array<std::array<int, 5>, 10> digits{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

// The number must not be negative, because a minus sign has no entry in the digits. A digit is 3
// columns wide and advances by 4, which leaves a gap of one column; both grow with the scale.
void drawNumber(Image& image, int number, int x, int y, int scale, RGB c) {
  const std::string text = std::to_string(number);
  for (char digit : text) {
    const auto& rows = digits[static_cast<std::size_t>(digit - '0')];
    for (int row = 0; row < 5; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Column 0 reads the high bit: a row of 6 (binary 110) lights the left and middle columns
        // and leaves the right one empty.
        if ((rows[static_cast<std::size_t>(row)] >> (2 - column) & 1) == 0) continue;
        for (int dy = 0; dy < scale; ++dy) {
          for (int dx = 0; dx < scale; ++dx) {
            put(image, x + column * scale + dx, y + row * scale + dy, c);
          }
        }
      }
    }
    x += 4 * scale;
  }
}

// The 64-bit FNV-1a hash, which gives the same value with every standard library, while std::hash
// makes no such promise. Bytes are read as unsigned so that characters above 127 do not depend on
// the signedness of char. Any change here repaints every seeded picture.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

// The suffix gives the colour a random stream of its own, apart from the one a painter seeds with
// the bare name. Values from 60 to 220 leave room for shading both ways. The braces guarantee that
// the draws happen in the order red, green, blue.
RGB hashedColor(const std::string& name) {
  PixelRandom random(name + "#colour");
  return {random.between(60, 220), random.between(60, 220), random.between(60, 220)};
}

// An unknown name stops the run instead of falling back to some colour; kind only serves the
// message.
RGB namedColor(const std::map<std::string, RGB>& colors, const std::string& name,
               const char* kind) {
  const auto found = colors.find(name);
  if (found == colors.end()) throw GeneratorError(std::string("no ") + kind + " colour " + name);
  return found->second;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// The whole state is the hash of the seed, so two objects with the same seed give the same
// sequence, wherever they are made.
PixelRandom::PixelRandom(const std::string& seed) : state_(fnv1a(seed)) {}

// The SplitMix64 step: the state moves on by an odd constant and the shifts and multiplications
// mix a copy of it. The arithmetic relies on unsigned 64-bit wraparound, which is well defined.
std::uint64_t PixelRandom::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Both ends are included: between(-6, 6) has 13 possible values. high must not be below low, since
// high = low - 1 would divide by zero. One draw is taken even when both ends are equal.
int PixelRandom::between(int low, int high) {
  return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1));
}

// ownArtTextures asks dyeColor for every name here, so a name without a colour there makes the
// whole run throw.
const std::array<const char*, 16> dyeNames{
    "white",      "orange", "magenta", "light_blue", "yellow", "lime",  "pink", "gray",
    "light_gray", "cyan",   "purple",  "blue",       "brown",  "green", "red",  "black"};

// The order matters: paintBlockTexture keeps the last wood found in a name, so "oak" has to stand
// before "dark_oak" and "pale_oak", which contain it. Each wood also needs an entry in woodColor.
const std::array<const char*, 13> signWoods{"oak",      "spruce",   "birch",  "jungle",   "acacia",
                                            "dark_oak", "mangrove", "cherry", "pale_oak", "bamboo",
                                            "crimson",  "warped",   "poplar"};

// The map is built once, on the first call, and kept for the later ones.
RGB dyeColor(const std::string& dye) {
  static const std::map<std::string, RGB> colors{
      {"white", {233, 236, 236}},     {"orange", {240, 118, 19}}, {"magenta", {189, 68, 179}},
      {"light_blue", {58, 175, 217}}, {"yellow", {248, 197, 39}}, {"lime", {112, 185, 25}},
      {"pink", {237, 141, 172}},      {"gray", {62, 68, 71}},     {"light_gray", {142, 142, 134}},
      {"cyan", {21, 137, 145}},       {"purple", {121, 42, 172}}, {"blue", {53, 57, 157}},
      {"brown", {114, 71, 40}},       {"green", {84, 109, 27}},   {"red", {160, 39, 34}},
      {"black", {20, 21, 25}}};
  return namedColor(colors, dye, "dye");
}

RGB woodColor(const std::string& wood) {
  static const std::map<std::string, RGB> colors{
      {"oak", {162, 130, 78}},     {"spruce", {114, 84, 48}},   {"birch", {196, 179, 123}},
      {"jungle", {160, 115, 80}},  {"acacia", {168, 90, 50}},   {"dark_oak", {66, 43, 20}},
      {"mangrove", {117, 54, 48}}, {"cherry", {226, 178, 172}}, {"pale_oak", {227, 217, 214}},
      {"bamboo", {194, 173, 80}},  {"crimson", {101, 48, 70}},  {"warped", {43, 104, 99}},
      {"poplar", {205, 196, 160}}};
  return namedColor(colors, wood, "wood");
}

// Unlike the dye and wood lookups this one does not throw: "fresh", and any word other than the
// three tested, gets the unweathered colour.
RGB copperColor(const std::string& stage) {
  if (stage == "exposed") return {161, 125, 103};
  if (stage == "weathered") return {108, 153, 110};
  if (stage == "oxidized") return {82, 162, 132};
  return {192, 107, 79};
}

Image paintNoise(int width, int height, RGB base, int spread, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  fillRect(image, 0, 0, width, height, base, random, spread);
  return image;
}

// Paints four horizontal boards, each with a tone of its own, a dark seam along its last row and
// one dark upright joint. The width must be at least 5, or the range of the joint is empty.
Image paintPlanks(int width, int height, RGB base, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  // A 16-pixel picture gets boards of 4 rows. The minimum of 2 keeps the loop moving: below a
  // height of 4 the quotient would be 0 and top would never advance.
  const int board = std::max(2, height / 4);
  for (int top = 0; top < height; top += board) {
    const RGB tone = shade(base, random.between(-10, 10));
    const int joint = random.between(2, width - 3);
    for (int y = top; y < std::min(height, top + board); ++y) {
      for (int x = 0; x < width; ++x) {
        // The draw is taken for every pixel, even where a seam replaces the result below, so a
        // change to the seams leaves the noise of the other pixels as it was.
        RGB c = shade(tone, random.between(-6, 6));
        if (y == top + board - 1) c = shade(base, -38);
        // Even boards have the joint at its drawn place, odd boards half a width further with
        // wraparound: with width 16 and joint 11 the odd boards have it at (11 + 8) % 16 = 3.
        if (x == joint && (top / board) % 2 == 0) c = shade(base, -30);
        if (x == (joint + width / 2) % width && (top / board) % 2 == 1) c = shade(base, -30);
        put(image, x, y, c);
      }
    }
  }
  return image;
}

// Upright grain: the outer loop runs over columns because each column draws one tone that all its
// pixels share.
Image paintBark(int width, int height, RGB base, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  for (int x = 0; x < width; ++x) {
    const int column = random.between(-14, 10);
    for (int y = 0; y < height; ++y) {
      int delta = column + random.between(-6, 6);
      // One pixel in ten on average becomes a dark fleck. Together the steps reach from -42 (-14 -
      // 6 - 22) to 16 (10 + 6).
      if (random.between(0, 9) == 0) delta -= 22;
      put(image, x, y, shade(base, delta));
    }
  }
  return image;
}

// Square rings, numbered by the distance to the nearest edge. Ring 0 is bark, then light (+4) and
// dark (-16) rings alternate. At 16 × 16 the rings run from 0 to 7, so the middle 2 × 2 pixels are
// a light ring.
Image paintRings(int width, int height, RGB bark, RGB inner, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int ring = std::min({x, y, width - 1 - x, height - 1 - y});
      RGB c = ring == 0 ? shade(bark, random.between(-12, 6))
                        : shade(inner, (ring % 2 == 0 ? -16 : 4) + random.between(-4, 4));
      put(image, x, y, c);
    }
  }
  return image;
}

// Four courses of bricks, two bricks to the width, with every other course moved by half a brick.
// At 16 × 16 a course is 4 rows and a brick 8 columns, mortar included.
Image paintBricks(int width, int height, RGB brick, RGB mortar, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  const int course = std::max(2, height / 4);
  const int length = std::max(4, width / 2);
  for (int y = 0; y < height; ++y) {
    const int row = y / course;
    const int offset = row % 2 == 0 ? 0 : length / 2;
    for (int x = 0; x < width; ++x) {
      // Mortar is the last row of a course and the last column of a brick. At width 16 the upright
      // joints fall at x = 7 and 15 in even courses, and at x = 3 and 11 in odd ones, where the
      // offset is 4.
      const bool joint = y % course == course - 1 || (x + offset) % length == length - 1;
      // The term with % 3 * 4 adds 0, 4 or 8 by the number of the brick and its course, so
      // neighbouring bricks differ slightly while all pixels of one brick share the step.
      const RGB c =
          joint ? shade(mortar, random.between(-6, 6))
                : shade(brick, random.between(-12, 12) + ((x + offset) / length + row) % 3 * 4);
      put(image, x, y, c);
    }
  }
  return image;
}

// A noisy surface with a dark rim and a light line just inside it, which reads as a bevelled edge.
// The fill must come first, since it covers the whole picture.
Image paintPolished(int width, int height, RGB base, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  fillRect(image, 0, 0, width, height, base, random, 5);
  frame(image, 0, 0, width, height, shade(base, -30));
  frame(image, 1, 1, width - 2, height - 2, shade(base, 14));
  return image;
}

// Adds a second pair of lines around the middle of a polished face. At 16 × 16 these are a dark 8
// × 8 square at (4, 4) and a light 6 × 6 one at (5, 5).
Image paintChiseled(int width, int height, RGB base, const std::string& seed) {
  Image image = paintPolished(width, height, base, seed);
  frame(image, width / 4, height / 4, width / 2, height / 2, shade(base, -26));
  frame(image, width / 4 + 1, height / 4 + 1, width / 2 - 2, height / 2 - 2, shade(base, 18));
  return image;
}

// About one pixel in six is left as it was created, fully transparent; the rest is opaque with
// strong noise.
Image paintLeaves(int width, int height, RGB base, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (random.between(0, 5) == 0) continue;  // a gap in the foliage
      put(image, x, y, shade(base, random.between(-28, 18)));
    }
  }
  return image;
}

// A stem in the middle column from a quarter of the height to the bottom, then five leaf blobs at
// random places. The leaves come last so that they cover the stem.
Image paintPlant(int width, int height, RGB stem, RGB leaf, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  const int middle = width / 2;
  const int top = height / 4;
  for (int y = top; y < height; ++y) put(image, middle, y, shade(stem, random.between(-8, 8)));
  for (int blob = 0; blob < 5; ++blob) {
    const int cx = random.between(width / 4, width - width / 4 - 1);
    const int cy = random.between(top - 1, height - height / 4);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        // Cuts the 5 × 3 area to a flat diamond of 3, 5 and 3 pixels. Draws are taken only inside
        // it.
        if (std::abs(dx) + std::abs(dy) <= 2) {
          put(image, cx + dx, cy + dy, shade(leaf, random.between(-20, 16)));
        }
      }
    }
  }
  return image;
}

// A checkerboard weave. Light threads get +5 and dark ones -5 before noise of at most 4, so a
// light thread (+1 or more) stays above a dark one (-1 or less).
Image paintCloth(int width, int height, RGB base, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      put(image, x, y, shade(base, ((x + y) % 2 == 0 ? 5 : -5) + random.between(-4, 4)));
    }
  }
  return image;
}

// Uprights two pixels wide, a lit column beside a shaded one, start at x = 1, 6 and 11 in a
// 16-pixel picture. The spaces between them stay transparent.
Image paintBars(int width, int height, RGB metal, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(width, height);
  for (int x = 1; x < width; x += 5) {
    for (int y = 0; y < height; ++y) {
      put(image, x, y, shade(metal, 18 + random.between(-6, 6)));
      put(image, x + 1, y, shade(metal, -16 + random.between(-6, 6)));
    }
  }
  // The crossbars on the second and the last but one row are drawn afterwards, so they run over
  // the uprights without a break.
  for (int x = 0; x < width; ++x) {
    for (int y : {1, height - 2}) put(image, x, y, shade(metal, random.between(-8, 8)));
  }
  return image;
}

// Places are given in sixteenths of the size, so the face scales with the picture. At 16 × 16 the
// eyes are 2 × 2 from row 7 at x = 3 and x = 11, mirror images of each other, and the mouth covers
// x = 5 to 10 on row 12.
Image paintFace(int width, int height, RGB skin, RGB eyes, RGB mouth, const std::string& seed) {
  Image image = paintNoise(width, height, skin, 7, seed);
  const int eyeRow = height * 7 / 16;
  const int eyeSize = std::max(1, width / 8);
  for (int dy = 0; dy < eyeSize; ++dy) {
    for (int dx = 0; dx < eyeSize; ++dx) {
      put(image, width * 3 / 16 + dx, eyeRow + dy, eyes);
      put(image, width * 13 / 16 - eyeSize + dx, eyeRow + dy, eyes);
    }
  }
  for (int x = width * 5 / 16; x < width * 11 / 16; ++x) put(image, x, height * 12 / 16, mouth);
  return image;
}

// Both halves are wood grain with a dark border, but only the top half gets a window. At 16 × 16
// it covers rows 4 to 7 and columns 3 to 12, with column 8 left standing as a bar.
Image paintDoor(int width, int height, RGB wood, bool top, const std::string& seed) {
  Image image = paintBark(width, height, wood, seed);
  frame(image, 0, 0, width, height, shade(wood, -34));
  if (top) {
    for (int y = height / 4; y < height / 2; ++y) {
      for (int x = 3; x < width - 3; ++x) {
        // Alpha 0 replaces the wood that is already there, so the window has to be cut after the
        // grain is painted.
        if (x != width / 2) put(image, x, y, {0, 0, 0}, 0);
      }
    }
  }
  return image;
}

// Planks with a border and a grid of 2 × 2 holes every 4 pixels. At 16 × 16 the holes start at 3,
// 7 and 11 both ways, nine in all, and the wood between them is 2 pixels wide.
Image paintTrapdoor(int width, int height, RGB wood, const std::string& seed) {
  Image image = paintPlanks(width, height, wood, seed);
  frame(image, 0, 0, width, height, shade(wood, -34));
  for (int y = 3; y < height - 3; y += 4) {
    for (int x = 3; x < width - 3; x += 4) {
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) put(image, x + dx, y + dy, {0, 0, 0}, 0);
      }
    }
  }
  return image;
}

namespace {

// ---- Pictures of their own layout.

// A chest entity texture: lid and base, each with top, bottom and four sides, and the latch, at
// the places the entity layout puts them. `width` is the chest's width in pixels: 14 for a single
// chest (the base's front is then (14, 33, 14 × 10)), 15 for either half of a double chest, whose
// top, bottom, front and back are a pixel wider while the ends keep the depth of 14.
Image paintChest(RGB wood, RGB trim, int width, const std::string& seed) {
  constexpr int depth = 14;
  PixelRandom random(seed);
  Image image = Image::transparent(64, 64);
  // Paints one box of the layout: its two flat faces side by side from row y, and a strip of four
  // sides right below them. The lid and the base use the same random stream, so the order of the
  // calls matters too.
  const auto part = [&](int y, int sideHeight) {
    fillRect(image, depth, y, width, depth, wood, random, 8);
    fillRect(image, depth + width, y, width, depth, shade(wood, -12), random, 8);
    // The sides alternate an end (as deep as the chest) and a long side (as wide).
    int x = 0;
    for (int side = 0; side < 4; ++side) {
      // For a width of 14 the sides start at x = 0, 14, 28 and 42; for 15 they start at 0, 14, 29
      // and 43 and end at 58, still inside the 64 pixels.
      const int sideWidth = side % 2 == 0 ? depth : width;
      fillRect(image, x, y + depth, sideWidth, sideHeight, wood, random, 8);
      frame(image, x, y + depth, sideWidth, sideHeight, trim);
      x += sideWidth;
    }
    frame(image, depth, y, width, depth, trim);
    frame(image, depth + width, y, width, depth, trim);
  };
  // The lid takes 14 rows of flat faces and 5 of sides, rows 0 to 18, so the base starts at 19.
  // Its sides then begin at row 33 and end at row 42.
  part(0, 5);
  part(19, 10);
  // The latch lies in the corner left of the lid's flat faces, where neither call of part paints.
  fillRect(image, 0, 0, 6, 6, {190, 190, 195}, random, 10);
  return image;
}

// The element atlas: 119 cells of 32 × 32 (16 to a row), each a tile with its atomic number.
Image paintElements() {
  PixelRandom random("tessaria_bedrock_elements");
  Image image = Image::transparent(512, 256);
  for (int n = 0; n <= 118; ++n) {
    // Cells run left to right and then down: 118 lands in column 6 of row 7, at (192, 224), in the
    // last of the eight rows.
    const int x = 32 * (n % 16);
    const int y = 32 * (n / 16);
    // Multiplying by 37 modulo 101 gives a percentage from 0 to 100 that jumps between neighbours:
    // 1, 2 and 3 get 37, 74 and 10. Number 0 is set apart in grey.
    const RGB base =
        n == 0 ? RGB{120, 120, 120} : mix(RGB{70, 110, 200}, RGB{220, 120, 60}, (n * 37) % 101);
    fillRect(image, x + 1, y + 1, 30, 30, base, random, 6);
    frame(image, x, y, 32, 32, shade(base, -50));
    // At scale 2 a digit is 6 × 10 pixels and advances by 8, so three digits are 22 wide. Starting
    // at 4 they end at column 25, inside the 32-pixel cell.
    drawNumber(image, n, x + 4, y + 10, 2, {250, 250, 250});
  }
  return image;
}

// A sprite for one frame-item cell: a simple icon in the colour its name suggests.
void paintSprite(Image& sheet, int cell, const std::string& name) {
  // The sheet has 32 cells to a row, so cell 33 starts at (16, 16).
  const int x0 = 16 * (cell % 32);
  const int y0 = 16 * (cell / 32);
  RGB color = hashedColor(name);
  for (const char* dye : dyeNames) {
    if (contains(name, dye)) color = dyeColor(dye);
  }
  static const std::vector<std::pair<const char*, RGB>> materials{
      {"diamond", {90, 220, 210}}, {"gold", {245, 205, 60}},    {"iron", {200, 200, 205}},
      {"copper", {192, 107, 79}},  {"netherite", {70, 60, 65}}, {"emerald", {40, 200, 90}},
      {"stone", {128, 128, 128}},  {"wooden", {162, 130, 78}},  {"leather", {140, 85, 50}}};
  // A material word overrules the colour found so far, and the last match in the list wins. The
  // search is for parts of words, so "gold" also finds "golden".
  for (const auto& [word, tone] : materials) {
    if (contains(name, word)) color = tone;
  }
  // This stream is seeded with the bare name and its first value picks the shape. An icon
  // therefore looks the same in whichever cell it lands.
  PixelRandom random(name);
  const int shape = random.between(0, 3);
  for (int y = 2; y < 14; ++y) {
    for (int x = 2; x < 14; ++x) {
      // Twice the distance from the cell's centre at 7.5, which keeps it a whole number: x = 2
      // gives -11 and x = 13 gives 11. The limits in the switch are in these doubled units.
      const int dx = 2 * x - 15;
      const int dy = 2 * y - 15;
      bool inside = false;
      switch (shape) {
        case 0:
          // A disc: column 2 is already outside with 121, and column 3 (81) reaches rows where dy
          // is at most 5 either way.
          inside = dx * dx + dy * dy <= 120;
          break;
        case 1:
          inside = std::abs(dx) + std::abs(dy) <= 12;
          break;
        case 2:
          // dx - dy is twice x - y, so the limit of 5 keeps pixels at most 2 columns off the
          // diagonal.
          inside = std::abs(dx - dy) <= 5;
          break;
        default:
          // An upright rectangle. dx and dy are odd, so the limits admit 7 and 9: columns 4 to 11
          // and rows 3 to 12.
          inside = std::abs(dx) <= 8 && std::abs(dy) <= 10;
          break;
      }
      if (!inside) continue;
      // The lower right half is darkened and the rest lightened, as if lit from the upper left.
      put(sheet, x0 + x, y0 + y, shade(color, (dx + dy > 0 ? -24 : 10) + random.between(-8, 8)));
    }
  }
}

Image paintSign(RGB wood, const std::string& seed) {
  // The planks cover the whole 64 × 32 sheet, so each board is 8 rows high; the two dark outlines
  // are laid over them in the left part.
  Image image = paintPlanks(64, 32, wood, seed);
  frame(image, 0, 0, 24, 12, shade(wood, -36));
  frame(image, 0, 16, 16, 10, shade(wood, -36));
  return image;
}

Image paintBedTop(RGB cloth, bool head, const std::string& seed) {
  Image image = paintCloth(16, 16, cloth, seed);
  if (head) {
    // The pillow has a stream of its own, so it does not depend on how many draws the cloth took.
    // It leaves the outermost pixels free, and the border comes last.
    PixelRandom random(seed + "pillow");
    fillRect(image, 2, 1, 12, 5, {236, 236, 230}, random, 4);
  }
  frame(image, 0, 0, 16, 16, shade(cloth, -30));
  return image;
}

Image paintFlame(RGB outer, RGB inner, const std::string& seed) {
  PixelRandom random(seed);
  Image image = Image::transparent(16, 16);
  for (int y = 0; y < 16; ++y) {
    // The flame widens downward: half is 0 down to row 3, 1 at row 4 and 6 at row 15, where the
    // flame covers columns 2 to 13. The max keeps the value from going below 0 in the top rows.
    const int half = std::max(0, (y - 2) / 2);
    for (int x = 8 - half; x < 8 + half; ++x) {
      // About one pixel in seven is left transparent, which breaks up the outline.
      if (random.between(0, 6) == 0) continue;
      // The inner colour fills the middle part of a row. At the bottom half / 2 is 3, so it covers
      // columns 6 to 10.
      put(image, x, y, std::abs(x - 8) < half / 2 ? inner : outer);
    }
  }
  return image;
}

// Scales the colours together with the alpha, because the pixels are premultiplied and a colour
// may not exceed its alpha. The image is taken by value, so the caller's picture stays as it is.
Image translucent(Image image, int alpha) {
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      image.pixels[i + c] = static_cast<std::uint8_t>((image.pixels[i + c] * alpha + 127) / 255);
    }
  }
  return image;
}

// A picture for a block texture the package lacks, chosen by the words of its name.
Image paintBlockTexture(const std::string& name) {
  // The base colour starts from the hash of the name, and each later match replaces it. A wood
  // overrules the mineral colours, and the straw, shelf mushroom and red shrub tests overrule the
  // wood.
  RGB base = hashedColor(name);
  std::string wood;
  for (const char* candidate : signWoods) {
    // There is no break: the last match wins, so "dark_oak_planks" first matches "oak" and then
    // ends as "dark_oak".
    if (contains(name, candidate)) wood = candidate;
  }
  if (contains(name, "sulfur")) base = {196, 190, 66};
  if (contains(name, "cinnabar")) base = {168, 52, 46};
  // This test has to follow the one for "sulfur", which also matches "potent_sulfur".
  if (contains(name, "potent_sulfur")) base = {222, 210, 60};
  if (!wood.empty()) base = woodColor(wood);
  if (contains(name, "straw")) base = {214, 186, 96};
  if (contains(name, "shelf_mushroom")) base = {150, 104, 70};
  if (contains(name, "red_shrub")) base = {150, 40, 36};
  // Shelf textures are painted at 32 × 32; the shelf mushroom has the word in its name but keeps
  // 16 × 16.
  const int size = contains(name, "shelf") && !contains(name, "mushroom") ? 32 : 16;

  // From here the first match decides the painter, so the order of the tests is part of the rule.
  // Leaves choose their own colour and ignore the base.
  if (contains(name, "leaves")) {
    RGB leaf = {214, 196, 70};
    if (contains(name, "orange")) leaf = {222, 128, 40};
    if (contains(name, "red")) leaf = {186, 48, 40};
    return paintLeaves(size, size, leaf, name);
  }
  if (contains(name, "sapling") || contains(name, "shrub") || contains(name, "spike") ||
      (contains(name, "mushroom") && !contains(name, "particle"))) {
    return paintPlant(size, size, shade(base, -40), base, name);
  }
  if (contains(name, "door_top")) return paintDoor(size, size, base, true, name);
  // The underscore in "_door" keeps names ending in "trapdoor" out of this branch, so that they
  // reach the test below.
  if (contains(name, "door_bottom") || name.ends_with("_door")) {
    return paintDoor(size, size, base, false, name);
  }
  if (contains(name, "trapdoor")) return paintTrapdoor(size, size, base, name);
  // Tops are tested before "log", since "log_top" contains that word too and would otherwise be
  // painted as bark.
  if (contains(name, "log_top") || contains(name, "stem_top")) {
    return paintRings(size, size, shade(base, -50), base, name);
  }
  if (contains(name, "log") || contains(name, "wood"))
    return paintBark(size, size, shade(base, -40), name);
  if (contains(name, "planks") || contains(name, "shelf") || contains(name, "bed")) {
    return paintPlanks(size, size, base, name);
  }
  // Bricks go first, so a name with both "polished" and "bricks" is painted as bricks.
  if (contains(name, "bricks")) return paintBricks(size, size, base, shade(base, -45), name);
  if (contains(name, "chiseled")) return paintChiseled(size, size, base, name);
  if (contains(name, "polished")) return paintPolished(size, size, base, name);
  // Names without a known word still get a picture: plain noise in the base colour.
  return paintNoise(size, size, base, 16, name);
}

}  // namespace

// blockTextures are names without folder or extension, each painted by paintBlockTexture;
// spriteCells holds one item name per cell of the sprite sheet. The result is sorted by path, and
// two pictures for one path make it throw.
std::vector<OwnTexture> ownArtTextures(const std::vector<std::string>& blockTextures,
                                       const std::vector<std::string>& spriteCells) {
  std::vector<OwnTexture> out;
  const auto own = [&out](const std::string& name, Image image) {
    out.push_back({ownFolder + name + ".png", std::move(image)});
  };
  const auto noise = [](RGB c, int spread, const std::string& name) {
    return paintNoise(16, 16, c, spread, name);
  };

  // Cloth: banners, bed tops.
  for (const char* dye : dyeNames) {
    // The dye is part of every seed, so the colours differ in their noise as well as in their
    // tone.
    const std::string colour = dye;
    own("tessaria_banner_" + colour, paintCloth(20, 40, dyeColor(colour), "banner" + colour));
    own("tessaria_bed_" + colour + "_head", paintBedTop(dyeColor(colour), true, colour + "head"));
    own("tessaria_bed_" + colour + "_foot", paintBedTop(dyeColor(colour), false, colour + "foot"));
  }
  // The straw bed's top, in the colour of its straw.
  own("tessaria_bed_straw_head", paintBedTop({214, 182, 92}, true, "strawhead"));
  own("tessaria_bed_straw_foot", paintBedTop({214, 182, 92}, false, "strawfoot"));
  own("tessaria_banner_wood_grain", paintBark(16, 16, woodColor("oak"), "banner pole"));
  own("tessaria_banner_wood_end",
      paintRings(16, 16, shade(woodColor("oak"), -40), woodColor("oak"), "banner pole end"));

  // Heads: faces and the surfaces around them.
  const RGB black{20, 20, 24};
  own("tessaria_head_player_face",
      paintFace(16, 16, {198, 150, 110}, {64, 52, 140}, {120, 70, 60}, "player face"));
  own("tessaria_head_player_hair", noise({72, 48, 30}, 10, "player hair"));
  own("tessaria_head_skeleton_face", paintFace(16, 16, {206, 206, 200}, black, black, "skeleton"));
  own("tessaria_head_skeleton_bone", noise({206, 206, 200}, 10, "skeleton bone"));
  own("tessaria_head_wither_face",
      paintFace(16, 16, {52, 54, 54}, {12, 12, 12}, {12, 12, 12}, "wither"));
  own("tessaria_head_wither_bone", noise({52, 54, 54}, 8, "wither bone"));
  own("tessaria_head_zombie_face", paintFace(16, 16, {82, 128, 68}, black, {40, 70, 36}, "zombie"));
  own("tessaria_head_zombie_skin", noise({82, 128, 68}, 10, "zombie skin"));
  own("tessaria_head_creeper_face", paintFace(16, 16, {92, 170, 72}, black, black, "creeper"));
  own("tessaria_head_creeper_skin", noise({92, 170, 72}, 14, "creeper skin"));
  own("tessaria_head_piglin_face",
      paintFace(16, 16, {228, 158, 148}, black, {160, 90, 84}, "piglin"));
  own("tessaria_head_piglin_skin", noise({228, 158, 148}, 10, "piglin skin"));
  own("tessaria_head_piglin_snout", noise({212, 132, 124}, 8, "piglin snout"));
  own("tessaria_head_piglin_ear", noise({220, 146, 138}, 8, "piglin ear"));
  own("tessaria_head_horn", noise({220, 210, 180}, 8, "horn"));
  own("tessaria_head_dragon_eye",
      paintFace(16, 16, {28, 24, 32}, {200, 80, 230}, {28, 24, 32}, "dragon eye"));
  own("tessaria_head_dragon_scales", noise({34, 30, 40}, 10, "dragon scales"));
  own("tessaria_head_dragon_nose", noise({44, 40, 50}, 8, "dragon nose"));

  // Bars and the copper golem.
  own("tessaria_bars_iron_preview", paintBars(16, 16, {170, 170, 176}, "iron bars"));
  for (const char* stage : {"fresh", "exposed", "weathered", "oxidized"}) {
    const std::string s = stage;
    // "fresh" has no test in copperColor and gets its final return value.
    const RGB copper = copperColor(s);
    own("tessaria_bars_" + s + "_preview", paintBars(16, 16, copper, s + " bars"));
    own("tessaria_golem_" + s + "_face",
        paintFace(16, 16, copper, shade(copper, -70), shade(copper, -50), s + " golem"));
    own("tessaria_golem_" + s + "_body", noise(copper, 10, s + " golem body"));
    own("tessaria_golem_" + s + "_plate", paintPolished(16, 16, copper, s + " golem plate"));
    own("tessaria_golem_" + s + "_joint", noise(shade(copper, -30), 8, s + " golem joint"));
  }

  // Pots, the enchanting table, fences, scaffolding and the other wooden and metal parts.
  const RGB clay{168, 94, 62};
  own("tessaria_pot_clay", noise(clay, 8, "pot clay"));
  Image band = noise(clay, 8, "pot band");
  for (int x = 0; x < 16; ++x) {
    // Rows 6, 7 and 10 are overwritten with one flat dark tone, which leaves a double and a single
    // stripe on the clay.
    for (int y : {6, 7, 10}) put(band, x, y, shade(clay, -44));
  }
  own("tessaria_pot_band", std::move(band));
  own("tessaria_pot_rim", noise(shade(clay, -20), 6, "pot rim"));
  own("tessaria_pot_inner", noise({58, 36, 26}, 6, "pot inner"));
  Image enchantTop = paintCloth(16, 16, {170, 32, 36}, "enchant top");
  frame(enchantTop, 0, 0, 16, 16, {48, 30, 52});
  own("tessaria_enchant_top", std::move(enchantTop));
  own("tessaria_enchant_side", paintPolished(16, 16, {40, 28, 52}, "enchant side"));
  own("tessaria_enchant_bottom", noise({30, 20, 40}, 6, "enchant bottom"));
  const RGB oak = woodColor("oak");
  own("tessaria_fence_oak_grain", paintBark(16, 16, oak, "fence grain"));
  own("tessaria_fence_oak_end", paintRings(16, 16, shade(oak, -40), oak, "fence end"));
  own("tessaria_fence_oak_dowel", noise(shade(oak, -30), 6, "fence dowel"));
  own("tessaria_fence_oak_metal", paintPolished(16, 16, {150, 150, 156}, "fence metal"));
  const RGB bamboo = woodColor("bamboo");
  own("tessaria_scaffold_pole", paintBark(16, 16, bamboo, "scaffold pole"));
  own("tessaria_scaffold_slat", paintPlanks(16, 16, bamboo, "scaffold slat"));
  own("tessaria_scaffold_end", paintRings(16, 16, shade(bamboo, -40), bamboo, "scaffold end"));
  own("tessaria_scaffold_binding", paintCloth(16, 16, {182, 150, 92}, "scaffold binding"));
  own("tessaria_grindstone_face", paintChiseled(16, 16, {140, 140, 140}, "grindstone face"));
  own("tessaria_grindstone_rim", noise({120, 120, 120}, 10, "grindstone rim"));
  const RGB bark = woodColor("dark_oak");
  own("tessaria_campfire_bark", paintBark(16, 16, shade(bark, 20), "campfire bark"));
  own("tessaria_campfire_end", paintRings(16, 16, bark, woodColor("spruce"), "campfire end"));
  own("tessaria_campfire_ember", noise({230, 110, 30}, 24, "campfire ember"));
  own("tessaria_campfire_ash", noise({96, 92, 88}, 12, "campfire ash"));
  own("tessaria_campfire_flame", paintFlame({238, 128, 30}, {252, 220, 90}, "campfire flame"));
  own("tessaria_soul_campfire_flame", paintFlame({40, 190, 200}, {170, 250, 250}, "soul flame"));
  own("tessaria_bell_bronze", paintPolished(16, 16, {206, 164, 62}, "bell bronze"));
  own("tessaria_bell_rim", noise({160, 124, 44}, 8, "bell rim"));
  own("tessaria_lectern_wood", paintPlanks(16, 16, oak, "lectern wood"));
  own("tessaria_book_cover", paintPolished(16, 16, {112, 62, 32}, "book cover"));
  own("tessaria_book_page", noise({236, 226, 200}, 5, "book page"));
  // The pattern is painted opaque and then brought to alpha 128, about half, so both of its frame
  // lines become translucent too.
  own("tessaria_stained_glass_pattern",
      translucent(paintPolished(16, 16, {236, 236, 236}, "glass pattern"), 128));
  own("tessaria_potted_golden_dandelion",
      paintPlant(16, 16, {70, 120, 40}, {246, 196, 40}, "golden dandelion"));
  own("tessaria_potted_poplar_sapling",
      paintPlant(16, 16, {90, 80, 50}, {200, 190, 80}, "poplar sapling"));

  // Signs: the board of every wood, the poplar pictures and a metal hanger.
  for (const char* wood : signWoods) {
    const std::string w = wood;
    own("tessaria_sign_" + w, paintSign(woodColor(w), "sign " + w));
  }
  own("tessaria_sign_metal", paintPolished(16, 16, {60, 60, 66}, "sign metal"));
  // These two names lack the prefix of the other signs. Their seeds differ from "sign poplar", so
  // the grain is not the same as on the poplar board above.
  own("poplar_sign", paintSign(woodColor("poplar"), "poplar sign"));
  own("poplar_hanging_sign", paintSign(shade(woodColor("poplar"), -12), "poplar hanging sign"));

  // The Bedrock-only blocks.
  const RGB metal{120, 120, 128};
  own("tessaria_bedrock_camera_top", paintPolished(16, 16, {60, 60, 64}, "camera top"));
  own("tessaria_bedrock_camera_front",
      paintFace(16, 16, {60, 60, 64}, {20, 20, 24}, {60, 60, 64}, "camera front"));
  own("tessaria_bedrock_camera_back", noise({60, 60, 64}, 6, "camera back"));
  own("tessaria_bedrock_camera_side", paintPolished(16, 16, {74, 74, 80}, "camera side"));
  own("tessaria_bedrock_stonecutter_top", paintBars(16, 16, metal, "stonecutter top"));
  own("tessaria_bedrock_stonecutter_side", paintPolished(16, 16, {110, 104, 96}, "stonecutter"));
  own("tessaria_bedrock_stonecutter_other_side", noise({110, 104, 96}, 8, "stonecutter other"));
  own("tessaria_bedrock_stonecutter_bottom", noise({96, 92, 86}, 8, "stonecutter bottom"));
  for (const auto& [lab, tone] :
       std::vector<std::pair<std::string, RGB>>{{"element_constructor", {70, 110, 200}},
                                                {"compound_creator", {70, 170, 110}},
                                                {"lab_table", {200, 170, 70}},
                                                {"material_reducer", {190, 80, 80}}}) {
    // The block's name serves as the seed, so the four pictures differ in noise as well as in
    // tone.
    own("tessaria_bedrock_" + lab, paintChiseled(16, 16, tone, lab));
  }
  own("tessaria_bedrock_lab_side", paintPolished(16, 16, {150, 150, 160}, "lab side"));
  own("tessaria_bedrock_structure_export", paintChiseled(16, 16, {80, 64, 96}, "structure export"));
  own("tessaria_bedrock_border", paintBars(16, 16, {200, 60, 60}, "border"));
  own("tessaria_bedrock_chalkboard", paintPolished(16, 16, {30, 60, 40}, "chalkboard"));
  for (const auto& [torch, tone] :
       std::vector<std::pair<std::string, RGB>>{{"red", {230, 60, 50}},
                                                {"green", {80, 220, 80}},
                                                {"blue", {70, 110, 240}},
                                                {"purple", {180, 80, 230}},
                                                {"underwater", {240, 230, 200}}}) {
    own("tessaria_bedrock_torch_" + torch,
        paintPlant(16, 16, {110, 80, 50}, tone, "torch " + torch));
  }
  own("tessaria_bedrock_elements", paintElements());

  // Chest entity textures.
  for (const auto& [variant, wood, trim] : std::vector<std::tuple<std::string, RGB, RGB>>{
           {"normal", oak, {60, 60, 64}},
           {"trapped", oak, {150, 40, 36}},
           {"ender", {30, 44, 46}, {40, 160, 140}},
           {"copper", copperColor("fresh"), {90, 50, 36}},
           {"copper_exposed", copperColor("exposed"), {80, 60, 50}},
           {"copper_weathered", copperColor("weathered"), {50, 80, 56}},
           {"copper_oxidized", copperColor("oxidized"), {40, 90, 72}}}) {
    const std::string path = chestFolder + std::string("chest_") + variant;
    // A single chest is 14 wide. The halves below are painted at 15 with a seed of their own, so
    // their noise does not continue from one half to the other.
    out.push_back({path + ".png", paintChest(wood, trim, 14, "chest " + variant)});
    // The two halves of a double chest; the ender chest never pairs.
    if (variant == "ender") continue;
    for (const char* half : {"left", "right"}) {
      out.push_back({path + "_" + half + ".png",
                     paintChest(wood, trim, 15, "chest " + variant + " " + half)});
    }
  }

  // The frame-item sprite sheet.
  const int rows = static_cast<int>((spriteCells.size() + 31) / 32);
  Image sheet = Image::transparent(32 * 16, std::max(1, rows) * 16);
  // The position in spriteCells is the cell number. Reordering the names moves the icons but does
  // not change their look, which depends on the name alone.
  for (std::size_t cell = 0; cell < spriteCells.size(); ++cell) {
    paintSprite(sheet, static_cast<int>(cell), spriteCells[cell]);
  }
  out.push_back({"Core/Blocks/tessaria_frame_items.png", std::move(sheet)});

  // A name that was already painted above is not skipped: it gives a second entry with the same
  // path, which the check below refuses.
  for (const std::string& name : blockTextures) own(name, paintBlockTexture(name));

  // The order of the result depends on the paths alone, not on the order of the calls above.
  std::sort(out.begin(), out.end(),
            [](const OwnTexture& a, const OwnTexture& b) { return a.path < b.path; });
  // Equal paths stand next to each other after the sort, so comparing neighbours finds every
  // duplicate. The check must therefore stay behind the sort.
  for (std::size_t i = 1; i < out.size(); ++i) {
    if (out[i].path == out[i - 1].path) throw GeneratorError("two own textures " + out[i].path);
  }
  return out;
}

}  // namespace Tessaria::Resources
