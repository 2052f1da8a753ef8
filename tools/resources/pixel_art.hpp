// The program's own textures, drawn from simple procedural pixel art: noise, planks, bark, stone,
// cloth, bars, faces and the two sheets (the element atlas and the frame-item sprites). Every
// picture comes from a generator seeded by its name, so a rerun draws the same pixels and the
// committed PNG files stay byte for byte the same.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.hpp"

namespace Tessaria::Resources {

struct RGB {
  int r = 0;
  int g = 0;
  int b = 0;
};

// One texture file of the own art, its path relative to the resource folder.
struct OwnTexture {
  std::string path;
  Image image;
};

// A small deterministic generator (SplitMix64) seeded by a name.
class PixelRandom {
 public:
  explicit PixelRandom(const std::string& seed);
  std::uint64_t next();
  // Uniform in [low, high].
  int between(int low, int high);

 private:
  std::uint64_t state_;
};

// The fixed palettes the art is drawn in.
RGB dyeColor(const std::string& dye);
RGB woodColor(const std::string& wood);
RGB copperColor(const std::string& stage);
extern const std::array<const char*, 16> dyeNames;
extern const std::array<const char*, 13> signWoods;

// The painters. Each draws a whole opaque or cut-out picture of the given size.
Image paintNoise(int width, int height, RGB base, int spread, const std::string& seed);
Image paintPlanks(int width, int height, RGB base, const std::string& seed);
Image paintBark(int width, int height, RGB base, const std::string& seed);
Image paintRings(int width, int height, RGB bark, RGB inner, const std::string& seed);
Image paintBricks(int width, int height, RGB brick, RGB mortar, const std::string& seed);
Image paintPolished(int width, int height, RGB base, const std::string& seed);
Image paintChiseled(int width, int height, RGB base, const std::string& seed);
Image paintLeaves(int width, int height, RGB base, const std::string& seed);
Image paintPlant(int width, int height, RGB stem, RGB leaf, const std::string& seed);
Image paintCloth(int width, int height, RGB base, const std::string& seed);
Image paintBars(int width, int height, RGB metal, const std::string& seed);
Image paintFace(int width, int height, RGB skin, RGB eyes, RGB mouth, const std::string& seed);
Image paintDoor(int width, int height, RGB wood, bool top, const std::string& seed);
Image paintTrapdoor(int width, int height, RGB wood, const std::string& seed);

// Every own texture: the "tessaria_" textures, the poplar sign and shelf pictures, the chest entity
// textures (single chests and both halves of double chests), the element atlas and the frame-item
// sprite sheet (`spriteCells` sprite cells in 32 columns, one per texture name in name order). `blockTextures` are the names of block
// textures the package lacks (the 26.3 blocks it does not know); each gets a picture too.
std::vector<OwnTexture> ownArtTextures(const std::vector<std::string>& blockTextures,
                                       const std::vector<std::string>& spriteCells);

}  // namespace Tessaria::Resources
