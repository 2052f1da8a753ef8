// Hostile saved-model archives: every fixture file fails with its own clear error or reads, and
// random damage to a valid archive never gets past the reader unchecked.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/json_coding.hpp"
#include "export/block_archive.hpp"
#include "export/export_test_support.hpp"
#include "export/zip_test_support.hpp"
#include "nbt/java_nbt.hpp"

namespace Tessaria {
namespace {

using namespace BlockArchiveCodec;

// An empty name gives the fixture directory itself, which the count of files relies on. The root
// comes from a macro set at build time, so the working directory does not matter.
std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/fuzz/archive" / name;
}

// What reading `data` gives: "ok" or how it fails.
std::string outcome(const std::string& data) {
  const std::string failure = TestingSupport::archiveFailure([&] { decodeArchive(data); });
  return failure.empty() ? "ok" : failure;
}

TEST(ArchiveFuzzTest, FixtureFilesGiveClearErrors) {
  struct Case {
    std::string file;
    std::string outcome;
  };
  // Expected both for one huge box and for overlapping boxes.
  const std::string cells =
      "Das Modellarchiv überschreitet das Limit von 1.048.576 zu verarbeitenden Zellen.";
  const std::vector<Case> cases{
      {"valid.blockarchive", "ok"},
      {"trailing_bytes.blockarchive", "ok"},
      {"record_valid.blockarchive", "ok"},
      {"truncated.blockarchive", "Archivdekomprimierung fehlgeschlagen: -5"},
      {"empty.blockarchive", "syntax"},
      {"not_zlib.blockarchive", "Archivdekomprimierung fehlgeschlagen: -3"},
      {"raw_deflate.blockarchive", "Archivdekomprimierung fehlgeschlagen: -3"},
      {"inflate_bomb.blockarchive",
       "Das Modellarchiv überschreitet entpackt das Limit von 155 MiB."},
      {"deep_nesting.blockarchive", "export.archive.depth"},
      {"not_json.blockarchive", "syntax"},
      {"invalid_utf8.blockarchive", "syntax"},
      {"wrong_types.blockarchive", "decoding"},
      {"huge_box.blockarchive", cells},
      {"huge_coordinate.blockarchive", "decoding"},
      {"overlapping_boxes.blockarchive", cells},
      {"bad_index.blockarchive", "Ungültiger Blockindex im Modellarchiv."},
      {"version_9.blockarchive", "Nicht unterstützte Archivversion: 9"},
      {"fractional_date.blockarchive", "decoding"},
      {"record_bad_base64.blockarchive", "decoding"},
      {"record_deep_nbt.blockarchive", "nbt"},
      {"record_truncated_nbt.blockarchive", "nbt"},
      {"record_forged_count.blockarchive", "nbt"},
      {"record_on_air.blockarchive", "Luft kann keine Blockentity enthalten."},
      {"record_duplicate.blockarchive", "Doppelte Blockentity."},
  };
  // Together with the existence check in the loop below, the count keeps directory and table in
  // step: a new fixture without a case fails here.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixture(""))) {
    files += entry.path().extension() == ".blockarchive" ? 1 : 0;
  }
  EXPECT_EQ(files, cases.size()) << "every fixture file has a case";
  for (const Case& c : cases) {
    ASSERT_TRUE(std::filesystem::exists(fixture(c.file))) << c.file;
    EXPECT_EQ(outcome(TestingSupport::readWholeFile(fixture(c.file))), c.outcome) << c.file;
  }
}

TEST(ArchiveFuzzTest, RandomDamageIsCaught) {
  const std::string valid = TestingSupport::readWholeFile(fixture("record_valid.blockarchive"));
  const std::string text = inflateArchive(valid, maxJSONBytes);
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    // Even rounds damage the inflated text and compress it again, so the damage gets past
    // decompression and reaches the parser. Odd rounds damage the compressed bytes themselves.
    std::string damaged = round % 2 == 0 ? text : valid;
    // The range is taken from the full length, so the byte changes have to come before the cut
    // below, after which an index could lie past the end.
    std::uniform_int_distribution<std::size_t> at(0, damaged.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    // Gives one to four changed bytes: round 0 makes one, round 3 makes four.
    const int changes = 1 + round % 4;
    for (int i = 0; i < changes; ++i) damaged[at(random)] = static_cast<char>(byte(random));
    // Every seventh round also cuts the data short, possibly to nothing. As 7 is odd, the cuts
    // fall on both kinds of damage.
    if (round % 7 == 0) damaged.resize(at(random));
    const std::string data = round % 2 == 0 ? deflateArchive(damaged) : damaged;
    // Reading either works or fails with one of the program's errors; nothing else escapes.
    try {
      // Success is accepted too, since damage may hit a byte that does not matter. An exception
      // that is not an Error leaves the loop and fails the test.
      decodeArchive(data);
    } catch (const Error&) {
    }
  }
}

}  // namespace
}  // namespace Tessaria
