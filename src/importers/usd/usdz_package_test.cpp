/*
 * Builds small archives in scratch folders and reads them both through USDZPackage and through the
 * whole scene reader. The tests share one list of entries and alter single fields of it by
 * position, so the order of that list matters to them. Fixed cases cover the choice of root layer,
 * compression, header mismatches and damage; a final loop mutates archives and accepts either a
 * refusal or a scene whose texture ranges stay inside the file.
 */
#include "importers/usd/usdz_package.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/import_types.hpp"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/mesh/zip_test_archive.hpp"
#include "importers/usd/usd_scene_reader.hpp"
#include "importers/usd/usd_stage_test_support.hpp"
#include "importers/usd/usda_reader.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"
#include "support/usdc_writer.hpp"

namespace Tessaria {
namespace {

using namespace USD;

using TestingSupport::ZipEntry;
using namespace TestingSupport;
using TestingSupport::readWholeFile;
using TestingSupport::ScratchFolder;

const std::string png = readWholeFile(usdFixture("textures/wood.png"));

// A root layer in a folder of the package: a textured quad under /Root, and a reference to a
// crate layer beside it.
const std::string rootText = texturedRootText("@parts/part.usdc@</Part>", "tex.png");

// Turns USDA text into crate bytes, so the package mixes a text root layer with a binary layer it
// refers to.
std::string partCrate() {
  const std::vector<std::uint8_t> bytes = TestingSupport::crateBytes(
      readUSDA("#usda 1.0\ndef Xform \"Part\" { def Xform \"FromPart\" {} }\n"));
  return std::string(bytes.begin(), bytes.end());
}

// The package's entries: a text file first, the root layer, its part and its texture.
std::vector<ZipEntry> packageEntries(int layerMethod = 0, int textureMethod = 0) {
  // Tests rely on these positions: 1 is the root layer and 3 the texture. Method 0 stores an entry
  // and 8 deflates it. README.txt comes first to show that a non-layer is passed over, and
  // other.usda last to show that a later layer does not replace the root.
  return {ZipEntry("README.txt", "not a layer", 0),
          ZipEntry("scene/root.usda", rootText, layerMethod),
          ZipEntry("scene/parts/part.usdc", partCrate(), layerMethod),
          ZipEntry("scene/tex.png", png, textureMethod),
          ZipEntry("other.usda", "#usda 1.0\ndef Xform \"Other\" {}\n", 0)};
}

// The material of the quad mesh below /Root.
const PlatformScene::Material& materialOf(const PlatformScene::Scene& scene) {
  // Takes the first child of the scene's root node as /Root, so the scene must have at least one
  // child.
  for (const PlatformScene::Node& node : scene.rootNode.children.front().children) {
    if (node.name == "Quad") return *node.geometry->materials.front();
  }
  throw std::logic_error("no quad");
}

TEST(USDZPackage, TheFirstLayerEntryIsTheRootAndEntriesResolveInsideThePackage) {
  const ScratchFolder folder("tessaria-usdz");
  const std::filesystem::path file =
      folder.write("model.usdz", TestingSupport::zipArchive(packageEntries()));
  // A file beside the package is never read in place of a missing entry.
  folder.write("scene/parts/part.usdc", "");
  const USDZPackage package = USDZPackage::open(file);
  EXPECT_EQ(package.rootLayer(), "scene/root.usda");
  const PlatformScene::Scene scene = readUSDScene(file);
  // Fatal on failure, because front() on an empty vector is undefined.
  ASSERT_EQ(scene.rootNode.children.size(), 1u);
  const PlatformScene::Node& root = scene.rootNode.children.front();
  ASSERT_EQ(root.children.size(), 2u);
  // What the reference brings is weaker, so its names come first.
  EXPECT_EQ(root.children[0].name, "FromPart");
  EXPECT_EQ(root.children[1].name, "Quad");
  // std::get throws if the contents hold no URL, which fails the test.
  const auto& url = std::get<PlatformScene::URL>(materialOf(scene).diffuse.contents);
  const BoundedImportZIP::Entry* texture = package.entry("scene/tex.png");
  ASSERT_NE(texture, nullptr);
  const std::optional<USDZPackage::ByteRange> range = package.storedRange(*texture);
  ASSERT_TRUE(range);
  EXPECT_EQ(url.absoluteString, PlatformScene::fileURL(file).absoluteString +
                                    "?offset=" + std::to_string(range->offset) +
                                    "&size=" + std::to_string(range->size));
  // Checks the range against the raw file, independently of the URL: the bytes it names must be
  // the PNG itself, neither shifted by the local header nor cut short.
  EXPECT_EQ(readWholeFile(file).substr(static_cast<std::size_t>(range->offset),
                                       static_cast<std::size_t>(range->size)),
            png);
}

TEST(USDZPackage, CompressedLayersAreReadButCompressedTexturesCannotBeNamed) {
  const ScratchFolder folder("tessaria-usdz");
  const std::filesystem::path file =
      folder.write("model.usdz", TestingSupport::zipArchive(packageEntries(8, 8)));
  const PlatformScene::Scene scene = readUSDScene(file);
  // Two children show that both compressed layers were inflated: Quad comes from the root layer
  // and FromPart from the part.
  EXPECT_EQ(scene.rootNode.children.front().children.size(), 2u);
  // Only the texture is lost. Its contents stay empty and the rest of the scene is still read.
  EXPECT_EQ(materialOf(scene).diffuse.contents, PlatformScene::Contents());
  const USDZPackage package = USDZPackage::open(file);
  EXPECT_FALSE(package.storedRange(*package.entry("scene/tex.png")));
}

TEST(USDZPackage, AStoredRangeMustMatchItsLocalHeader) {
  std::vector<ZipEntry> entries = packageEntries();
  // The directory record still says method 0, so the entry passes the first check in storedRange
  // and is refused only when its local header is read.
  entries[3].localMethod = 8;
  const ScratchFolder folder("tessaria-usdz");
  const std::filesystem::path file =
      folder.write("model.usdz", TestingSupport::zipArchive(entries));
  const USDZPackage package = USDZPackage::open(file);
  EXPECT_FALSE(package.storedRange(*package.entry("scene/tex.png")));
  // An untouched entry of the same archive keeps its range, so the refusal concerns one entry and
  // not the package.
  EXPECT_TRUE(package.storedRange(*package.entry("scene/parts/part.usdc")));
}

TEST(USDZPackage, DamagedTruncatedAndEmptyPackagesFail) {
  const std::string good = readWholeFile(usdFixture("model.usdz"));
  TestingSupport::ZipOptions wrongDirectory;
  wrongDirectory.directoryOffset = 12345;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a directory offset past the data",
       TestingSupport::zipArchive(packageEntries(), wrongDirectory)},
      {"cut inside the directory", good.substr(0, good.size() - 40)},
      {"cut inside the first entry", good.substr(0, 100)},
      {"no layer entry", TestingSupport::zipArchive({ZipEntry("tex.png", png, 0)})},
      {"no entries", TestingSupport::zipArchive({})},
      {"not a ZIP", "#usda 1.0\n"},
      {"a layer whose CRC-32 disagrees",
       [] {
         std::vector<ZipEntry> entries = packageEntries();
         // The directory stays intact here, so the failure arises when the root layer's data is
         // read, not when the package is opened.
         entries[1].crc = 1;
         return TestingSupport::zipArchive(entries);
       }()},
  };
  for (const auto& c : cases) {
    const ScratchFolder folder("tessaria-usdz");
    const std::filesystem::path file = folder.write("model.usdz", c.bytes);
    // Goes through readUSDScene because a valid archive without a layer opens normally with an
    // empty rootLayer(); the refusal has to come from the code that reads the stage.
    EXPECT_THROW(readUSDScene(file), MalformedLayer) << c.what;
  }
}

TEST(USDZPackage, RandomDamageIsRefusedOrReadWithinThePackage) {
  // The texture is stored in both seeds, so scenes that survive the damage can still carry byte
  // ranges to check.
  std::vector<std::string> seeds{TestingSupport::zipArchive(packageEntries()),
                                 TestingSupport::zipArchive(packageEntries(8, 0))};
  const ScratchFolder folder("tessaria-usdz");
  // The fuzz target's seeds read as they are.
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/usdz", ".usdz")) {
    EXPECT_FALSE(readUSDScene(folder.write("seed.usdz", bytes)).rootNode.children.empty()) << path;
    // Moved only after the bytes were written and read above.
    seeds.push_back(std::move(bytes));
  }
  TestingSupport::Random random{20261219};
  std::size_t read = 0;
  for (int round = 0; round < 600; ++round) {
    // Takes the seeds in turn, so the rounds are spread evenly: with 5 seeds each gets 120 of the
    // 600.
    const std::string& seed = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const auto below = [&](std::size_t n) { return random.below(n); };
    // Words forged where the ZIP reader looks: sizes and offsets into the file, and the
    // signatures of its records.
    const std::string bytes = TestingSupport::mutatedWith(
        seed, below,
        [&](const std::string& out) {
          const std::uint32_t values[] = {0,
                                          0xFFFFFFFF,
                                          0x04034B50,
                                          0x02014B50,
                                          static_cast<std::uint32_t>(out.size()),
                                          static_cast<std::uint32_t>(out.size() / 2)};
          // The bound is the length of `values` and has to change with it.
          return values[below(6)];
        },
        [&](std::string& out, std::size_t at, std::size_t kind) {
          // Kind 3 inserts a run of zero bytes and the other kinds that get here remove one.
          // Either shifts what follows, so recorded offsets no longer match.
          if (kind == 3) {
            out.insert(at, 1 + below(64), '\0');
          } else {
            out.erase(at, 1 + below(64));
          }
        });
    const std::filesystem::path file = folder.write("damaged.usdz", bytes);
    try {
      const PlatformScene::Scene scene = readUSDScene(file);
      ++read;
      // Every texture byte range lies inside the package file.
      scene.enumerateChildNodes([&](const PlatformScene::Node& node, const auto&) {
        if (!node.geometry) return;
        for (const auto& material : node.geometry->materials) {
          const auto* url = std::get_if<PlatformScene::URL>(&material->diffuse.contents);
          if (url == nullptr) continue;
          const std::string& text = url->absoluteString;
          // std::stoul stops at the "&" after the number, so the rest of the query needs no
          // cutting. The 7 and the 5 below are the lengths of "offset=" and "size=".
          const std::size_t offset = std::stoul(text.substr(text.find("offset=") + 7));
          const std::size_t size = std::stoul(text.substr(text.find("size=") + 5));
          EXPECT_LE(offset + size, bytes.size()) << "round " << round;
        }
      });
    } catch (const Error&) {
    }
  }
  // Guards against a loop in which every archive is refused and the range check never runs.
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace Tessaria
