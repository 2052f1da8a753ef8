/*
 * Loads a release's block list and numbers each block's states, then answers geometric questions
 * about collision boxes. A state is identified by its index within its block, a mixed-radix number
 * whose digits are the positions of the property values; propertiesOf and indexOf convert in the
 * two directions and rely on the property and value order that loadJavaRelease takes from the
 * data. The face tests are independent of the loader: they project boxes onto a plane and sample
 * the result.
 */
#include "java_blocks.hpp"

namespace Tessaria::Resources {

// Peels digits off from the last property, which varies fastest. With properties of 4 and 2
// values, index 5 gives 5 % 2 = 1 for the second and 5 / 2 = 2 for the first. The returned map is
// sorted by name, so it no longer shows the data's order.
StateProperties JavaBlock::propertiesOf(std::size_t index) const {
  StateProperties out;
  for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
    out[it->name] = it->values[index % it->values.size()];
    index /= it->values.size();
  }
  return out;
}

// Inverse of propertiesOf: positions 2 and 1 in properties of 4 and 2 values give 2 * 2 + 1 = 5. A
// property missing from the argument throws from at(), while extra ones are ignored.
std::size_t JavaBlock::indexOf(const StateProperties& values) const {
  std::size_t index = 0;
  for (const auto& property : properties) {
    const auto& value = values.at(property.name);
    std::size_t position = 0;
    while (position < property.values.size() && property.values[position] != value) {
      ++position;
    }
    if (position == property.values.size()) {
      throw GeneratorError("unknown value " + value + " of " + name + " " + property.name);
    }
    index = index * property.values.size() + position;
  }
  return index;
}

std::string JavaBlock::stateText(std::size_t index) const {
  return formatState(name, propertiesOf(index));
}

// Expects the namespaced name. The pointer leads into the blocks vector, so adding blocks to the
// release can invalidate it.
const JavaBlock* JavaRelease::find(const std::string& name) const {
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : &blocks[it->second];
}

JavaRelease loadJavaRelease(const std::filesystem::path& dataDirectory) {
  JavaRelease release;
  release.version =
      readJSON(dataDirectory / "version.json").at("minecraftVersion").get<std::string>();
  const auto blocksText = readFile(dataDirectory / "blocks.json");
  // Hashes the text as read, before parsing, so the digest identifies the file's exact bytes.
  release.blocksSHA256 = sha256Hex(blocksText);
  const auto blocks = nlohmann::json::parse(blocksText);
  const auto shapes = readJSON(dataDirectory / "blockCollisionShapes.json");
  for (const auto& entry : blocks) {
    JavaBlock block;
    const auto shortName = entry.at("name").get<std::string>();
    block.name = "minecraft:" + shortName;
    for (const auto& state : entry.at("states")) {
      JavaProperty property;
      property.name = state.at("name").get<std::string>();
      if (state.at("type") == "bool") {
        property.values = {"true", "false"};
      } else {
        for (const auto& value : state.at("values")) {
          // Numeric values become their JSON text, so 3 is stored as "3".
          property.values.push_back(value.is_string() ? value.get<std::string>() : value.dump());
        }
      }
      if (property.values.size() != state.at("num_values").get<std::size_t>()) {
        throw GeneratorError("value count mismatch for " + block.name);
      }
      block.stateCount *= property.values.size();
      block.properties.push_back(std::move(property));
    }
    const auto minState = entry.at("minStateId").get<std::size_t>();
    // State ids in the data run across all blocks; subtracting the block's first id gives the
    // local index. With ids 100 to 109 and default 103, the index is 3 of 10 states. A default
    // below the first id wraps to a huge unsigned number, which the range check below rejects.
    block.defaultIndex = entry.at("defaultState").get<std::size_t>() - minState;
    if (entry.at("maxStateId").get<std::size_t>() - minState + 1 != block.stateCount ||
        block.defaultIndex >= block.stateCount) {
      throw GeneratorError("state range mismatch for " + block.name);
    }
    const auto& shapeRef = shapes.at("blocks").find(shortName);
    if (shapeRef != shapes.at("blocks").end()) {
      auto boxesOf = [&](const nlohmann::json& id) {
        std::vector<Box> boxes;
        for (const auto& box : shapes.at("shapes").at(id.dump())) {
          boxes.push_back({box[0].get<double>(), box[1].get<double>(), box[2].get<double>(),
                           box[3].get<double>(), box[4].get<double>(), box[5].get<double>()});
        }
        return boxes;
      };
      for (std::size_t i = 0; i < block.stateCount; ++i) {
        // An array holds one shape id per state in index order; a single id applies to all states.
        block.collision.push_back(boxesOf(shapeRef->is_array() ? shapeRef->at(i) : *shapeRef));
      }
    }
    // Taken before the push, when the size equals the new block's position, and before the move
    // empties its name.
    release.byName[block.name] = release.blocks.size();
    release.blocks.push_back(std::move(block));
  }
  return release;
}

const char* faceName(Face face) {
  switch (face) {
    case Face::nx:
      return "nx";
    case Face::px:
      return "px";
    case Face::ny:
      return "ny";
    case Face::py:
      return "py";
    case Face::nz:
      return "nz";
    case Face::pz:
      return "pz";
  }
  return "";
}

Face opposite(Face face) {
  switch (face) {
    case Face::nx:
      return Face::px;
    case Face::px:
      return Face::nx;
    case Face::ny:
      return Face::py;
    case Face::py:
      return Face::ny;
    case Face::nz:
      return Face::pz;
    case Face::pz:
      return Face::nz;
  }
  return face;
}

namespace {

constexpr double epsilon = 1e-6;
constexpr int samples = 64;

struct Rect {
  double a1, b1, a2, b2;
};

// Tests the centres of a 64 by 64 grid, so rectangles that cover the area only jointly count, such
// as two halves side by side. On a unit square the first sample lies at 0.5 / 64 = 0.0078125.
bool covers(const std::vector<Rect>& rects, double a1, double b1, double a2, double b2) {
  for (int i = 0; i < samples; ++i) {
    for (int j = 0; j < samples; ++j) {
      const double a = a1 + (a2 - a1) * (i + 0.5) / samples;
      const double b = b1 + (b2 - b1) * (j + 0.5) / samples;
      bool inside = false;
      for (const auto& rect : rects) {
        if (a >= rect.a1 && a <= rect.a2 && b >= rect.b1 && b <= rect.b2) {
          inside = true;
          break;
        }
      }
      if (!inside) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// Keeps the boxes that reach the face's plane and drops that axis. A box filling the lower half of
// the block makes ny full, but not nx, where samples above 0.5 find no rectangle. No boxes means
// not full.
bool isFaceFull(const std::vector<Box>& boxes, Face face) {
  std::vector<Rect> rects;
  for (const auto& box : boxes) {
    switch (face) {
      case Face::nx:
        if (box.x1 <= epsilon) rects.push_back({box.y1, box.z1, box.y2, box.z2});
        break;
      case Face::px:
        if (box.x2 >= 1 - epsilon) rects.push_back({box.y1, box.z1, box.y2, box.z2});
        break;
      case Face::ny:
        if (box.y1 <= epsilon) rects.push_back({box.x1, box.z1, box.x2, box.z2});
        break;
      case Face::py:
        if (box.y2 >= 1 - epsilon) rects.push_back({box.x1, box.z1, box.x2, box.z2});
        break;
      case Face::nz:
        if (box.z1 <= epsilon) rects.push_back({box.x1, box.y1, box.x2, box.y2});
        break;
      case Face::pz:
        if (box.z2 >= 1 - epsilon) rects.push_back({box.x1, box.y1, box.x2, box.y2});
        break;
    }
  }
  return !rects.empty() && covers(rects, 0, 0, 1, 1);
}

bool bottomCovers(const std::vector<Box>& boxes, double x1, double z1, double x2, double z2) {
  std::vector<Rect> rects;
  for (const auto& box : boxes) {
    // The second condition leaves out flat boxes that lie in the bottom plane without any height.
    if (box.y1 <= epsilon && box.y2 > epsilon) {
      rects.push_back({box.x1, box.z1, box.x2, box.z2});
    }
  }
  return !rects.empty() && covers(rects, x1, z1, x2, z2);
}

}  // namespace Tessaria::Resources
