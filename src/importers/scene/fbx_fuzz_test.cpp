// Hostile binary FBX files: a deterministic loop over mutations of small valid files (bit flips,
// truncations, forged offsets, counts and lengths, changed type codes) through the record reader
// and the whole import. Every input must load or fail with the program's error.
#include <gtest/gtest.h>

#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> seeds() {
  std::vector<std::string> out{TestingSupport::quadScene(7400, false),
                               TestingSupport::quadScene(7500, true)};
  for (auto& [path, bytes] : TestingSupport::fixtureFiles("fuzz/fbx", ".fbx"))
    out.push_back(std::move(bytes));
  return out;
}

std::string mutate(const std::string& input, TestingSupport::Random& random) {
  const auto below = [&](std::size_t n) { return random.below(n); };
  return TestingSupport::mutatedWith(
      input, below,
      [&](const std::string& out) {  // a forged 32-bit offset, count or length
        const std::uint32_t values[] = {
            0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 1u << 20, static_cast<std::uint32_t>(out.size())};
        return values[below(6)];
      },
      [&](std::string& out, std::size_t at, std::size_t kind) {
        if (kind == 3) {  // a type code changed
          out[at] = "YCIFDLSRfdlibx"[below(14)];
        } else {
          out.insert(at, 1, static_cast<char>(below(256)));
        }
      });
}

TEST(FBXFuzz, MutatedFilesLoadOrFailWithTheProgramsErrors) {
  TestingSupport::TestFolder folder("fbx-fuzz");
  const fs::path file = folder.path() / "fuzz.fbx";
  TestingSupport::Random random{20261219};
  const std::vector<std::string> inputs = seeds();
  std::size_t loaded = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes =
        mutate(inputs[static_cast<std::size_t>(round) % inputs.size()], random);
    FBXLoader::Budget budget{FBXLoader::ImportLimits{}};
    try {
      FBXLoader::readBinaryTree({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                                budget);
    } catch (const Error&) {
    }
    TestingSupport::writeFile(file, bytes);
    try {
      for (const auto& soup : FBXLoader::loadPrimitives(file)) {
        for (const std::int64_t index : soup.indices) {
          ASSERT_GE(index, 0);
          ASSERT_LT(index, static_cast<std::int64_t>(soup.positions.size()));
        }
      }
      ++loaded;
    } catch (const Error&) {
    }
  }
  EXPECT_GT(loaded, 0u);
}

}  // namespace
}  // namespace Tessaria
