// Hostile GLB files: a deterministic loop over mutations of small valid files (byte flips,
// truncations, forged lengths and counts) through the container and accessor readers. Every input
// must load or fail with the program's error; nothing may crash or hang.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

// Feeds damaged GLB files to the loader and checks that what it accepts is consistent. seeds()
// supplies valid starting files, mutate() damages a copy of one of them, and the test writes the
// result to a temporary file and loads it. The rounds take the seeds in turn and share one random
// generator, so a failing round depends on all rounds before it and can be repeated only by
// running them in the same order.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  {
    TestingSupport::Builder b;
    TestingSupport::quad(b);
    out.push_back(b.glb());
  }
  {
    TestingSupport::Builder b;
    b.image(TestingSupport::pngOf(2, 2, {{255, 0, 0, 255}, {0, 0, 255, 128}}));
    const int texture = b.texture(0);
    const int material =
        b.material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
    // Sixteen floats are four RGBA colours, one for each corner of the quad.
    const std::vector<float> colors(16, 0.5f);
    const int color = b.floats(colors, 4, "VEC4");
    const std::uint8_t sparseIndex[] = {2, 0, 0, 0};
    const float sparseValue[] = {1, 0, 0, 1};
    // The sparse part overlays the dense colours: element 2 becomes opaque red and the others stay
    // grey. This gives the mutations a second set of counts and views to damage.
    b.doc["accessors"][color]["sparse"] = {
        {"count", 1},
        {"indices",
         {{"bufferView", b.view(sparseIndex, 1)},
          {"componentType", GLTFReading::ComponentType::unsignedByte}}},
        {"values", {{"bufferView", b.view(sparseValue, 16)}}}};
    const int mesh =
        TestingSupport::quad(b, {{"attributes", {{"COLOR_0", color}}}, {"mode", 4}}, material);
    // Node 0 draws the mesh and has node 1 as its child, which draws it again after a quarter turn
    // about Y. The scene lists only node 0, so the second mesh is reached through the hierarchy.
    b.node({{"mesh", mesh}, {"children", {1}}});
    b.node({{"mesh", mesh}, {"rotation", {0, 0.7071, 0, 0.7071}}});
    b.scene({0});
    out.push_back(b.glb());
  }
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/glb", ".glb"))
    out.push_back(std::move(bytes));
  return out;
}

std::string mutate(const std::string& input, std::mt19937& random) {
  // Returns a number from 0 to n - 1. An empty range gives 0, because the remainder by zero is
  // undefined.
  const auto below = [&](std::size_t n) {
    return n == 0 ? 0 : static_cast<std::size_t>(random() % n);
  };
  return TestingSupport::mutatedWith(
      input, below,
      [&](const std::string&) {  // a forged 32-bit length or count
        // The edges of 32-bit arithmetic: zero, one, the largest unsigned and signed values, and a
        // plausible count far larger than these files.
        const std::uint32_t values[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 1u << 20};
        return values[below(5)];
      },
      [&](std::string& out, std::size_t at, std::size_t kind) {
        if (kind == 3) {  // a digit in the JSON changed
          if (std::isdigit(static_cast<unsigned char>(out[at])))
            out[at] = static_cast<char>('0' + below(10));
        } else {
          // The string has nine characters, so below(9) reaches each of them but not the
          // terminating null.
          out.insert(at, 1, "{}[],:\"9-"[below(9)]);
        }
      });
}

TEST(GLBFuzz, MutatedFilesLoadOrFailWithTheProgramsErrors) {
  // The process id keeps test processes that run side by side from overwriting each other's file.
  const fs::path file =
      fs::temp_directory_path() / ("glb-fuzz-" + std::to_string(::getpid()) + ".glb");
  std::mt19937 random(20240611);
  const std::vector<std::string> inputs = seeds();
  std::size_t loaded = 0;
  for (int round = 0; round < 1500; ++round) {
    const std::string bytes =
        mutate(inputs[static_cast<std::size_t>(round) % inputs.size()], random);
    TestingSupport::writeFile(file, bytes);
    // Only the program's own error is caught; another exception leaves the loop and fails the
    // test.
    try {
      const auto records = GLBLoader::load(file);
      for (const auto& record : records) {
        for (const std::int64_t index : record.indices) {
          ASSERT_GE(index, 0);
          ASSERT_LT(index, static_cast<std::int64_t>(record.positions.size()));
        }
      }
      ++loaded;
    } catch (const Error&) {
    }
  }
  fs::remove(file);
  // If each input were refused, the index checks above would never run and the test would pass
  // without having tested them.
  EXPECT_GT(loaded, 0u);
}

}  // namespace
}  // namespace Tessaria
