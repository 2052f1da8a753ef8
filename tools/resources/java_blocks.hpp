// The Java block list of one game release as the data package describes it: properties in the
// game's order, every state, the default state and the collision boxes of each state.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generator_support.hpp"

namespace Tessaria::Resources {

struct Box {
  double x1, y1, z1, x2, y2, z2;
};

struct JavaProperty {
  std::string name;
  std::vector<std::string> values;  // in the game's order ("true" before "false")
};

struct JavaBlock {
  std::string name;  // namespaced
  std::vector<JavaProperty> properties;
  std::size_t stateCount = 1;
  std::size_t defaultIndex = 0;
  std::vector<std::vector<Box>> collision;  // per state index; empty when the data lacks shapes

  // Property values of a state index (the first property varies slowest).
  StateProperties propertiesOf(std::size_t index) const;
  std::size_t indexOf(const StateProperties& properties) const;
  StateProperties defaults() const { return propertiesOf(defaultIndex); }
  std::string stateText(std::size_t index) const;
};

struct JavaRelease {
  std::string version;
  std::vector<JavaBlock> blocks;  // in the data's order
  std::map<std::string, std::size_t> byName;
  std::string blocksSHA256;

  const JavaBlock* find(const std::string& name) const;
};

JavaRelease loadJavaRelease(const std::filesystem::path& dataDirectory);

// Face names of the tables and their axis data.
enum class Face { nx, px, ny, py, nz, pz };
constexpr std::array<Face, 6> allFaces = {Face::nx, Face::px, Face::ny,
                                          Face::py, Face::nz, Face::pz};
const char* faceName(Face face);
Face opposite(Face face);

// Whether the boxes cover the whole unit square of a block face (the game's "full face").
bool isFaceFull(const std::vector<Box>& boxes, Face face);
// Whether the part of the boxes that touches the block's bottom covers the rectangle
// [x1, x2] x [z1, z2] (in block units).
bool bottomCovers(const std::vector<Box>& boxes, double x1, double z1, double x2, double z2);

}  // namespace Tessaria::Resources
