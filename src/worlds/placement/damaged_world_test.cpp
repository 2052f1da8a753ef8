// Damaged Java chunk data through every read path: entity records, section palettes and indices,
// chunk and region files that are no regular files. Each costs its own chunk: the store, the area read and the preview agree
// on it, the screen names it and draws it grey, a placement over it is refused naming it, and the
// rest of the world reads exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nbt/nbt_writer.hpp"
#include "platform/compression.hpp"
#include "platform/user_defaults.hpp"
#include "support/direct_terrain.hpp"
#include "support/fixture_files.hpp"
#include "support/java_world_writer.hpp"
#include "support/region_records.hpp"
#include "support/scratch_folder.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/placement/damaged_world_test_support.hpp"
#include "worlds/placement/placement_view_model.hpp"
#include "worlds/placement/preview_load.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;
using Key = MinecraftWorldChunkKey;

const std::vector<Key> fixtureChunks = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
const Key neighbour{-1, 0};

// Each chunk of the fixtures holds a layer of its own block at y 64 (as the outside writer's
// fixture does) and one item frame above it.
std::string blockOf(Key key) {
  if (key.x == neighbour.x) return "minecraft:oak_planks";
  static const char* const blocks[] = {"minecraft:stone", "minecraft:dirt", "minecraft:sand",
                                       "minecraft:gravel"};
  return blocks[key.x + 2 * key.z];
}
V3i framePosition(Key key) { return {key.x * 16 + 7, 66, key.z * 16 + 9}; }

JavaNBTCompound ourChunk(Key key) {
  std::vector<int> layer(256, 1);
  return modernChunk(key.x, key.z, {modernSection(4, {"minecraft:air", blockOf(key)}, layer)});
}

// The region of the four chunks, by our writer or by the outside writer (tools/world-fixtures).
std::string ourRegion() {
  RegionWriter writer;
  for (const Key& key : fixtureChunks) writer.addChunk(key.x, key.z, ourChunk(key));
  return writer.bytes();
}
std::string outsideRegion() {
  return readWholeFile(fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/worlds/prismarine/region/r.0.0.mca");
}
std::string entityRegion() {
  RegionWriter writer;
  for (const Key& key : fixtureChunks) {
    const V3i at = framePosition(key);
    writer.addChunk(key.x, key.z,
                    entityChunk(key.x, key.z,
                                {itemFrameEntity(static_cast<std::int32_t>(at.x), static_cast<std::int32_t>(at.y),
                                                 static_cast<std::int32_t>(at.z))}));
  }
  return writer.bytes();
}

// The chunk's root out of a region (both writers store zlib), and the record written back in its
// own sectors.
JavaNBTCompound chunkRoot(const std::string& region, Key key) {
  return *readChunkFromRegion(region, key.x, key.z);
}
void replaceChunk(std::string& region, Key key, const JavaNBTCompound& root) {
  replaceRecord(region, key, 2, deflateData(NBTWriter::encodeRoot(root, false), CompressionFormat::zlib));
}

// The chunk's root changed by `change`.
void changeRoot(std::string& region, Key key, const std::function<void(JavaNBTCompound&)>& change) {
  JavaNBTCompound root = chunkRoot(region, key);
  change(root);
  replaceChunk(region, key, root);
}

// The chunk's sections, each changed by `change` (section 4 holds the chunk's layer at y 64), then
// `add` appended.
void changeSections(std::string& region, Key key, const std::function<void(JavaNBTCompound&)>& change,
                    std::vector<JavaNBT> add = {}) {
  changeRoot(region, key, [&](JavaNBTCompound& root) {
    std::vector<JavaNBT> sections;
    for (const JavaNBT& element : *root.find("sections")->listValue()) {
      JavaNBTCompound section = *element.compoundValue();
      change(section);
      sections.push_back(JavaNBT::ofCompound(std::move(section)));
    }
    for (JavaNBT& section : add) sections.push_back(std::move(section));
    root.set("sections", JavaNBT::ofList(NBTTag::compound, std::move(sections)));
  });
}
bool isLayerSection(const JavaNBTCompound& section) { return section.find("Y")->integerValue() == 4; }

// The chunk as the data version of the 26.3 tables keeps it: its palettes' names as strings, a
// state with properties a compound under "id".
void toStringPalettes(JavaNBTCompound& section) {
  const JavaNBT* states = section.find("block_states");
  if (states == nullptr) return;
  JavaNBTCompound changed = *states->compoundValue();
  std::vector<JavaNBT> entries;
  for (const JavaNBT& entry : *changed.find("palette")->listValue()) {
    const JavaNBTCompound& compound = *entry.compoundValue();
    const JavaNBT* properties = compound.find("Properties");
    if (properties == nullptr || properties->compoundValue()->empty()) {
      entries.push_back(*compound.find("Name"));
    } else {
      entries.push_back(JavaNBT::ofCompound(compoundOf({{"id", *compound.find("Name")}, {"Properties", *properties}})));
    }
  }
  const bool strings = std::all_of(entries.begin(), entries.end(), [](const JavaNBT& e) { return e.stringValue(); });
  if (!strings) {
    for (JavaNBT& entry : entries) {
      if (entry.stringValue()) entry = JavaNBT::ofCompound(compoundOf({{"id", entry}}));
    }
  }
  changed.set("palette", listOf(strings ? NBTTag::string : NBTTag::compound, std::move(entries)));
  section.set("block_states", JavaNBT::ofCompound(std::move(changed)));
}

// The chunk with the "block_states" of its section 4 (y 64 to 79) changed by `change`.
void changeBlockStates(std::string& region, Key key, const std::function<void(JavaNBTCompound&)>& change) {
  JavaNBTCompound root = chunkRoot(region, key);
  std::vector<JavaNBT> sections;
  for (const JavaNBT& element : *root.find("sections")->listValue()) {
    JavaNBTCompound section = *element.compoundValue();
    if (section.find("Y")->integerValue() == 4) {
      JavaNBTCompound states = *section.find("block_states")->compoundValue();
      change(states);
      section.set("block_states", JavaNBT::ofCompound(std::move(states)));
    }
    sections.push_back(JavaNBT::ofCompound(std::move(section)));
  }
  root.set("sections", JavaNBT::ofList(NBTTag::compound, std::move(sections)));
  replaceChunk(region, key, root);
}

// Section 4 as a palette of air and the chunk's block, the block in layer 64, with `words` in
// place of the game's; none leaves "data" out.
void setLayerSection(std::string& region, Key key, std::optional<std::vector<std::int64_t>> words) {
  changeBlockStates(region, key, [&](JavaNBTCompound& states) {
    JavaNBTCompound fresh;
    fresh.set("palette", listOf(NBTTag::compound, {paletteCompound("minecraft:air"), paletteCompound(blockOf(key))}));
    if (words) fresh.set("data", JavaNBT::ofLongArray(*words));
    states = std::move(fresh);
  });
}
std::vector<std::int64_t> layerWords(int blockIndex) {
  std::vector<int> indices(256, blockIndex);
  return packIndices(indices, 4, false);
}

// The chunk's block-entity list replaced by signs at `positions` (a missing y left out), each
// then changed by `change`.
void setBlockEntities(std::string& region, Key key, const std::vector<std::optional<V3i>>& positions,
                      const std::function<void(JavaNBTCompound&)>& change = {}) {
  JavaNBTCompound root = chunkRoot(region, key);
  std::vector<JavaNBT> entities;
  for (const std::optional<V3i>& at : positions) {
    JavaNBTCompound sign = compoundOf({{"id", nbtString("minecraft:oak_sign")},
                                       {"x", JavaNBT::ofInt(static_cast<std::int32_t>(key.x * 16 + 4))},
                                       {"z", JavaNBT::ofInt(static_cast<std::int32_t>(key.z * 16 + 4))}});
    if (at) sign.set("y", JavaNBT::ofInt(static_cast<std::int32_t>(at->y)));
    if (change) change(sign);
    entities.push_back(JavaNBT::ofCompound(std::move(sign)));
  }
  root.set("block_entities", listOf(NBTTag::compound, std::move(entities)));
  replaceChunk(region, key, root);
}

void makeFifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
void makeLink(const fs::path& path) {
  fs::create_directories(path.parent_path());
  fs::remove(path);
  fs::create_symlink("/etc/passwd", path);
}

class DamagedWorldTest : public ::testing::Test {
 public:
  fs::path world() const { return scratch.path() / "world"; }
  fs::path regions() const { return world() / "region"; }
  fs::path entities() const { return world() / "entities"; }

  // The world afresh: the four chunks of `blockRegion`, the neighbour's region and the entities.
  void writeWorld(const std::string& blockRegion) {
    fs::remove_all(world());
    writeBytes(regions() / "r.0.0.mca", blockRegion);
    RegionWriter beside;
    beside.addChunk(neighbour.x, neighbour.z,
                    modernChunk(neighbour.x, neighbour.z,
                                {modernSection(4, {"minecraft:air", blockOf(neighbour)}, std::vector<int>(256, 1))}));
    writeBytes(regions() / regionFileName(neighbour.x, neighbour.z), beside.bytes());
    writeBytes(entities() / "r.0.0.mca", entityRegion());
  }

  // What the store makes of a chunk, as its edit planner reads it: the chunk's root, by its root
  // (a chunk of the newer layout), its sections by height, its block-entity list, then each
  // section's palette and indices.
  Outcome storeOutcome(Key key) {
    try {
      RegionFileCache cache;
      const std::optional<JavaNBTCompound> root = MinecraftJavaWorldStore::readChunk(key.x, key.z, regions(), cache);
      if (!root) return Outcome::absent;
      EXPECT_EQ(&chunkDataCompound(*root), &*root);
      const std::int64_t dataVersion = *root->find("DataVersion")->integerValue();
      const auto sections = sectionsByY(*root, dataVersion);
      blockEntitiesByPosition(*root, key.x, key.z);
      for (const auto& [y, section] : sections) decodeSection(section, dataVersion);
      return Outcome::read;
    } catch (const MinecraftWorldError&) {
      return Outcome::damaged;
    } catch (const MinecraftNBTError&) {
      return Outcome::damaged;
    }
  }

  JavaAreaRead readArea() {
    AABBInt box;
    box.include(neighbour.x * 16, 64, 0);
    box.include(31, 79, 31);
    return store.readArea(world(), "minecraft:overworld", box, 384);
  }

  // The preview of the five chunks: the rectangle covers them all, its margin reaches no others.
  MinecraftDirectPreviewContext previewContext() const {
    MinecraftDirectPreviewContext context;
    context.world.id = world().string();
    context.world.displayName = "Damaged";
    context.player.x = 8.5;
    context.player.y = 65;
    context.player.z = 8.5;
    context.player.dimensionID = "minecraft:overworld";
    context.regionDirectory = regions();
    context.bounds.min = V3i{neighbour.x * 16 + 2, -64, 2};
    context.bounds.max = V3i{29, 320, 29};
    return context;
  }

  ScratchFolder scratch{"damaged-world"};
  UserDefaults defaults{scratch.path() / "defaults.json"};
  MinecraftJavaWorldStore store{{scratch.path(), scratch.path(), &defaults}};
};

struct Expected {
  Key key;
  Outcome store, area, preview;
};

struct Row {
  std::string label;
  // Spoils the sound world (its block region as given, by our or the outside writer).
  std::function<void(DamagedWorldTest&, std::string& blockRegion, std::string& entityBytes)> spoil;
  // Every chunk not listed reads in all three.
  std::vector<Expected> outcomes;
  // The section of a chunk read is the whole of one block (a one-entry palette).
  bool wholeSection = false;
  // Chunk (1, 0) is sound but kept in an external file: shown, not editable.
  bool external = false;
};

TEST_F(DamagedWorldTest, EachDamagedChunkCostsItselfOnEveryJavaPath) {
  const Outcome R = Outcome::read, D = Outcome::damaged;
  const Key k{1, 0};
  std::vector<Row> rows = {
      {"sound", nullptr, {}},
      // The entity chunk of (1, 0) damaged, its block chunk sound: the store and its area read
      // read no entities; the preview drops the chunk's frames and shows it damaged.
      {"entity record in a missing external file",
       [&](DamagedWorldTest&, std::string&, std::string& e) { e[recordStart(e, k) + 4] = '\x82'; },
       {{k, R, R, D}}},
      {"entity stream cut short",
       [&](DamagedWorldTest&, std::string&, std::string& e) { setRecordLength(e, k, recordLength(e, k) / 2); },
       {{k, R, R, D}}},
      {"entity record of compression 7",
       [&](DamagedWorldTest&, std::string&, std::string& e) { e[recordStart(e, k) + 4] = 7; },
       {{k, R, R, D}}},
      {"entity sectors overlapping another entry",
       [&](DamagedWorldTest&, std::string&, std::string& e) {
         e.replace(4 * regionEntryOf({1, 1}), 4, e.substr(4 * regionEntryOf({0, 0}), 4));
       },
       {{{0, 0}, R, R, D}, {{1, 1}, R, R, D}}},
      {"entity record in an external file that is a pipe",
       [&](DamagedWorldTest& t, std::string&, std::string& e) {
         e[recordStart(e, k) + 4] = '\x82';
         makeFifo(t.entities() / "c.1.0.mcc");
       },
       {{k, R, R, D}}},
      {"entity region file that is a link",
       [&](DamagedWorldTest& t, std::string&, std::string&) { makeLink(t.entities() / "r.0.0.mca"); },
       {{{0, 0}, R, R, D}, {{1, 0}, R, R, D}, {{0, 1}, R, R, D}, {{1, 1}, R, R, D}}},
      // Section palettes and indices of chunk (1, 0).
      {"palette entry that is not a compound",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeBlockStates(b, k, [](JavaNBTCompound& states) {
           states.set("palette", listOf(NBTTag::int_, {JavaNBT::ofInt(1), JavaNBT::ofInt(2)}));
         });
       },
       {{k, D, D, D}}},
      {"two-entry palette without data",
       [&](DamagedWorldTest&, std::string& b, std::string&) { setLayerSection(b, k, std::nullopt); },
       {{k, D, D, D}}},
      {"data of the wrong length",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         std::vector<std::int64_t> words = layerWords(1);
         words.pop_back();
         setLayerSection(b, k, words);
       },
       {{k, D, D, D}}},
      {"indices past the palette",
       [&](DamagedWorldTest&, std::string& b, std::string&) { setLayerSection(b, k, layerWords(7)); },
       {{k, D, D, D}}},
      // A one-entry palette needs no data (the game writes it so): sound.
      {"one-entry palette without data",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeBlockStates(b, k, [](JavaNBTCompound& states) {
           JavaNBTCompound fresh;
           fresh.set("palette", listOf(NBTTag::compound, {paletteCompound("minecraft:dirt")}));
           states = std::move(fresh);
         });
       },
       {},
       true},
      // The block-entity list as the store checks it: the preview calls the same chunk damaged.
      {"two block entities at one position",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         setBlockEntities(b, k, {V3i{0, 66, 0}, V3i{0, 66, 0}});
       },
       {{k, D, D, D}}},
      {"a block entity without y",
       [&](DamagedWorldTest&, std::string& b, std::string&) { setBlockEntities(b, k, {std::nullopt}); },
       {{k, D, D, D}}},
      {"a block entity outside its chunk",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         setBlockEntities(b, k, {V3i{0, 66, 0}}, [](JavaNBTCompound& sign) { sign.set("x", JavaNBT::ofInt(36)); });
       },
       {{k, D, D, D}}},
      {"a block entity without an id",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         setBlockEntities(b, k, {V3i{0, 66, 0}}, [](JavaNBTCompound& sign) { sign.erase("id"); });
       },
       {{k, D, D, D}}},
      {"a block entity whose id is a number",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         setBlockEntities(b, k, {V3i{0, 66, 0}}, [](JavaNBTCompound& sign) { sign.set("id", JavaNBT::ofInt(7)); });
       },
       {{k, D, D, D}}},
      // An empty text id is a text id: every path reads the chunk.
      {"a block entity of an empty id",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         setBlockEntities(b, k, {V3i{0, 66, 0}}, [](JavaNBTCompound& sign) { sign.set("id", nbtString("")); });
       },
       {}},
      // A "Level" tag beside the data of a chunk of the newer layout is no part of it, as the game
      // reads it: every path reads the chunk by its root.
      {"a Level compound naming the chunk beside its data",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) {
           root.set("Level", JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofInt(1)}, {"zPos", JavaNBT::ofInt(0)}})));
         });
       },
       {}},
      {"a Level compound naming another chunk beside its data",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) {
           root.set("Level", JavaNBT::ofCompound(compoundOf({{"xPos", JavaNBT::ofInt(7)}, {"Sections", JavaNBT::ofInt(0)}})));
         });
       },
       {}},
      {"a Level int beside its data",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.set("Level", JavaNBT::ofInt(1)); });
       },
       {}},
      // The section list (SectionListCheck): a later section of one Y replaced an earlier one in
      // the preview, one without Y stood at 0, and entries of no compound were skipped.
      {"two sections of one Y",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeSections(b, k, [](JavaNBTCompound&) {}, {modernSection(4, {"minecraft:air"}, {})});
       },
       {{k, D, D, D}}},
      {"a section without Y",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeSections(b, k, [](JavaNBTCompound& section) {
           if (isLayerSection(section)) section.erase("Y");
         });
       },
       {{k, D, D, D}}},
      {"a section list of ints",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.set("sections", listOf(NBTTag::int_, {JavaNBT::ofInt(4)})); });
       },
       {{k, D, D, D}}},
      {"a section list that is no list",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.set("sections", JavaNBT::ofInt(4)); });
       },
       {{k, D, D, D}}},
      {"no section list",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.erase("sections"); });
       },
       {{k, D, D, D}}},
      // Any integer tag is a Y.
      {"section heights as longs",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeSections(b, k, [](JavaNBTCompound& section) {
           section.set("Y", JavaNBT::ofLong(*section.find("Y")->integerValue()));
         });
       },
       {}},
      // Palettes by the chunk's data version: the 26.3 version's hold strings and "id"
      // compounds, never a "Name".
      {"the 26.3 data version with palettes of Name compounds",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.set("DataVersion", JavaNBT::ofInt(5023)); });
       },
       {{k, D, D, D}}},
      {"the 26.3 data version with its own palettes",
       [&](DamagedWorldTest&, std::string& b, std::string&) {
         changeRoot(b, k, [](JavaNBTCompound& root) { root.set("DataVersion", JavaNBT::ofInt(5023)); });
         changeSections(b, k, toStringPalettes);
       },
       {}},
      // The game's way for a chunk over 1 MiB: the stream in c.1.0.mcc, the record flagged. The
      // preview shows it; the store, which edits only regions, does not take it.
      {"sound block chunk in an external file",
       [&](DamagedWorldTest& t, std::string& b, std::string&) {
         moveRecordToExternalFile(b, k, t.regions() / "c.1.0.mcc");
       },
       {{k, D, D, R}},
       false,
       true},
      // Files that are no regular files: nothing of what they point to is read.
      {"block record in an external file that is a pipe",
       [&](DamagedWorldTest& t, std::string& b, std::string&) {
         b[recordStart(b, k) + 4] = '\x82';
         makeFifo(t.regions() / "c.1.0.mcc");
       },
       {{k, D, D, D}}},
      {"block record in an external file that is a link to /etc/passwd",
       [&](DamagedWorldTest& t, std::string& b, std::string&) {
         b[recordStart(b, k) + 4] = '\x82';
         makeLink(t.regions() / "c.1.0.mcc");
       },
       {{k, D, D, D}}},
      {"region file that is a link to /etc/passwd",
       [&](DamagedWorldTest& t, std::string&, std::string&) { makeLink(t.regions() / "r.0.0.mca"); },
       {{{0, 0}, D, D, D}, {{1, 0}, D, D, D}, {{0, 1}, D, D, D}, {{1, 1}, D, D, D}}},
      {"region file that is a pipe",
       [&](DamagedWorldTest& t, std::string&, std::string&) { makeFifo(t.regions() / "r.0.0.mca"); },
       {{{0, 0}, D, D, D}, {{1, 0}, D, D, D}, {{0, 1}, D, D, D}, {{1, 1}, D, D, D}}},
  };

  for (const auto& [writer, sound] : {std::pair<std::string, std::string>{"ours", ourRegion()},
                                      {"outside writer", outsideRegion()}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(writer + ": " + row.label);
      std::string blockBytes = sound;
      std::string entityBytes = entityRegion();
      writeWorld(sound);
      if (row.spoil) row.spoil(*this, blockBytes, entityBytes);
      // A spoil that replaced a file leaves it; the others spoil bytes.
      if (fs::is_regular_file(fs::symlink_status(regions() / "r.0.0.mca"))) {
        writeBytes(regions() / "r.0.0.mca", blockBytes);
      }
      if (fs::is_regular_file(fs::symlink_status(entities() / "r.0.0.mca"))) {
        writeBytes(entities() / "r.0.0.mca", entityBytes);
      }

      JavaAreaRead area;
      ASSERT_NO_THROW(area = readArea());
      MinecraftDirectWorldLoader loader;
      MinecraftDirectWorldData data;
      ASSERT_NO_THROW(data = loader.load(previewContext()));
      std::vector<Key> all = fixtureChunks;
      all.push_back(neighbour);
      for (const Key& key : all) {
        SCOPED_TRACE(std::to_string(key.x) + ", " + std::to_string(key.z));
        Expected expected{key, Outcome::read, Outcome::read, Outcome::read};
        for (const Expected& listed : row.outcomes) {
          if (listed.key == key) expected = listed;
        }
        const Outcome areaRead = area.damaged.contains(key) ? Outcome::damaged
                                 : area.chunks.contains(key) ? Outcome::read
                                                             : Outcome::absent;
        const Outcome preview = data.damagedChunks.contains(key) ? Outcome::damaged
                                : data.chunk(key) != nullptr     ? Outcome::read
                                                                 : Outcome::absent;
        EXPECT_EQ(nameOf(storeOutcome(key)), std::string(nameOf(expected.store))) << "store";
        EXPECT_EQ(nameOf(areaRead), std::string(nameOf(expected.area))) << "area read";
        EXPECT_EQ(nameOf(preview), std::string(nameOf(expected.preview))) << "preview";

        // What is read is the chunk's own, exactly; what is not holds nothing.
        const BlockID* block = area.grid.blocks.find({key.x * 16 + 3, 64, key.z * 16 + 5});
        if (expected.area == Outcome::read) {
          ASSERT_NE(block, nullptr);
          EXPECT_EQ(block->raw(), blockOf(key));
        } else {
          EXPECT_EQ(block, nullptr);
          for (const auto [position, id] : area.grid.blocks) {
            EXPECT_FALSE(position.x >> 4 == key.x && position.z >> 4 == key.z) << "a block of a damaged chunk";
          }
        }
        if (expected.preview == Outcome::read) {
          const MinecraftDirectChunk* chunk = data.chunk(key);
          ASSERT_NE(chunk, nullptr);
          EXPECT_EQ(chunk->block(3, 64, 5).raw(), blockOf(key));
          const bool whole = row.wholeSection && key == k;
          EXPECT_EQ(chunk->block(3, 65, 5).raw(), whole ? blockOf(key) : "minecraft:air");
          if (key.x != neighbour.x) {
            ASSERT_TRUE(data.itemFrames.contains(key));
            ASSERT_EQ(data.itemFrames.at(key).size(), 1u);
            EXPECT_EQ(data.itemFrames.at(key)[0].position, framePosition(key));
          }
        } else {
          EXPECT_EQ(data.chunk(key), nullptr);
          EXPECT_FALSE(data.itemFrames.contains(key));
          EXPECT_FALSE(data.revisions.contains(key));
        }
      }
      EXPECT_EQ(data.chunks.size() + data.damagedChunks.size(), all.size());
      expectNamedGreyAndRefused(javaPlacementSnapshot(data, {}), MinecraftWorldDescriptor::Edition::java);
      // A chunk kept in an external file is named and refused, saying why, before the question.
      EXPECT_EQ(data.externalChunks, row.external ? std::unordered_set<Key>{k} : std::unordered_set<Key>{});
      if (row.external) {
        PlacementCheckInput input;
        input.hasSnapshot = true;
        input.hasDirectWorld = true;
        input.previewBounds = blockBox({-64, -64, -64}, {64, 320, 64});
        input.playerBlock = {8, 65, 8};
        input.availableWorldChunks = {k};
        input.placedBox = blockBox({9, 0, -2}, {9, 1, -2});
        input.externalChunk = firstChunkUnder(*input.placedBox, input.playerBlock, data.externalChunks);
        EXPECT_EQ(checkPlacement(input).message,
                  "Chunk 1, 0 is stored outside its region file, which this program cannot edit in place. Move "
                  "the model elsewhere.");
      }
    }
  }
}

// A world of the outside writer's files with a link or a pipe anywhere: the safety copies could
// not copy it, so the check before the safety question refuses it already, naming the file
// relative to the world and what stands there; the world's files themselves are not read. A
// world the game has never opened here (no "session.lock") is refused there too, as the edit's
// lock would refuse it after the question.
TEST_F(DamagedWorldTest, AFileNoCopyCanTakeIsNamedBeforeTheQuestion) {
  MinecraftWorldDescriptor descriptor;
  descriptor.id = world().string();
  descriptor.displayName = "Damaged";
  descriptor.folderURL = world();
  descriptor.levelDataURL = world() / "level.dat";
  const auto refusal = [&]() -> std::string {
    try {
      checkJavaWorldEditable(descriptor);
    } catch (const MinecraftWorldError& error) {
      return error.errorDescription("en");
    }
    return "none";
  };
  const std::tuple<const char*, const char*, std::function<void()>> rows[] = {
      {"entities/c.1.0.mcc", "a pipe", [&] { makeFifo(entities() / "c.1.0.mcc"); }},
      {"region/r.0.0.mca", "a symbolic link", [&] { makeLink(regions() / "r.0.0.mca"); }},
      {"region/c.1.0.mcc", "a symbolic link", [&] { makeLink(regions() / "c.1.0.mcc"); }},
  };
  for (const auto& [name, kind, spoil] : rows) {
    SCOPED_TRACE(name);
    writeWorld(outsideRegion());
    writeBytes(world() / "level.dat",
               readWholeFile(fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/worlds/prismarine/level.dat"));
    fs::remove(world() / "session.lock");
    EXPECT_EQ(refusal(),
              "Could not change the world: Minecraft has not opened this world on this computer yet, so it has no "
              "session lock. Open the world once in Minecraft, close it, then place the model again.");
    writeBytes(world() / "session.lock", "");
    EXPECT_EQ(refusal(), "none");
    spoil();
    EXPECT_EQ(refusal(), std::string("Could not change the world: “") + name + "” in the world is no regular file " +
                             "or folder (" + kind + " stands there), so the world cannot be copied safely.");
  }
}

// The loader reads two blocks past the rectangle, for the faces at its edges; a damaged chunk
// there is neither drawn nor named, so the notice names only chunks the screen draws grey.
TEST_F(DamagedWorldTest, ADamagedChunkInTheLoadersMarginIsNotNamed) {
  writeWorld(ourRegion());
  makeLink(regions() / regionFileName(neighbour.x, neighbour.z));
  MinecraftDirectPreviewContext context = previewContext();
  context.bounds.min.x = 1;
  MinecraftDirectWorldLoader loader;
  const MinecraftDirectWorldData data = loader.load(context);
  EXPECT_TRUE(data.damagedChunks.contains(neighbour));
  const PlacementSnapshot snapshot = javaPlacementSnapshot(data, {});
  EXPECT_TRUE(snapshot.damagedWorldChunks.empty());
  expectNamedGreyAndRefused(snapshot, MinecraftWorldDescriptor::Edition::java);

  // Covered, the region's chunks are named, each one the rectangle reaches (its file cannot say
  // which it holds).
  context.bounds.min.x = neighbour.x * 16 + 15;
  const PlacementSnapshot covered = javaPlacementSnapshot(loader.load(context), {});
  EXPECT_EQ(covered.damagedWorldChunks, (std::unordered_set<Key>{neighbour, {neighbour.x, 1}}));
  expectNamedGreyAndRefused(covered, MinecraftWorldDescriptor::Edition::java);
}

}  // namespace
}  // namespace Tessaria
