/*
 * Checks the bounded read of a model file against real files in a scratch folder. Each row runs
 * through the same call with a limit of 16 bytes and ends either in the file's bytes or in a
 * ModelFileError, whose fields are then compared.
 */
#include "core/model_file.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using Case = ModelFileError::Case;

// The bytes under the limit, and every refusal with the format, the case, the key and the path.
TEST(ModelFile, ReadsUnderTheLimitAndNamesTheFormatAndTheCase) {
  TestingSupport::ScratchFolder folder("tessaria-model-file");
  // 16 and 17 bytes sit on either side of the limit, which is itself allowed.
  const auto exact = folder.write("exact.off", std::string(16, 'x'));
  const auto empty = folder.write("empty.off", "");
  const auto over = folder.write("over.off", std::string(17, 'x'));
  // Bytes that are present mean the read must succeed; the case and key are then not looked at.
  struct Expected {
    std::optional<std::string> bytes;
    Case fileCase = Case::unreadable;
    std::string key;
  };
  struct Row {
    const char* what;
    std::filesystem::path path;
    Expected expected;
  };
  const std::vector<Row> rows{
      {"exactly at the limit", exact, {std::string(16, 'x'), Case::unreadable, ""}},
      {"empty", empty, {std::string(), Case::unreadable, ""}},
      {"one byte over", over, {std::nullopt, Case::tooLarge, "convert.modelResourceLimit"}},
      {"missing",
       folder.path() / "missing.off",
       {std::nullopt, Case::unreadable, "error.file.read"}},
      {"a folder", folder.path(), {std::nullopt, Case::unreadable, "error.file.read"}},
  };
  for (const Row& row : rows) {
    try {
      const std::string bytes = readModelFile(row.path, {"off", 16, modelResourceLimitKey});
      // If a refusal was expected but the read succeeds, this comparison with an empty optional
      // fails.
      EXPECT_EQ(std::optional<std::string>(bytes), row.expected.bytes) << row.what;
    } catch (const ModelFileError& error) {
      EXPECT_FALSE(row.expected.bytes) << row.what;
      EXPECT_EQ(error.format(), "off") << row.what;
      EXPECT_EQ(error.fileCase(), row.expected.fileCase) << row.what;
      EXPECT_EQ(error.key(), row.expected.key) << row.what;
      EXPECT_EQ(error.arguments(), std::vector<FormatArgument>{row.path.string()}) << row.what;
    }
  }
  // A sparse file far over the limit is refused by its size, without reading it.
  const auto huge = folder.write("huge.stl", "solid");
  // Grows the five bytes to 2^40, against a limit of 2^20 below.
  std::filesystem::resize_file(huge, std::uintmax_t{1} << 40);
  EXPECT_THROW(readModelFile(huge, {"stl", 1 << 20, "error.file.tooLarge"}), ModelFileError);
}

}  // namespace
}  // namespace Tessaria
