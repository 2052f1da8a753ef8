// Test helper: reads a ZIP made by the writer back with libarchive's bsdtar, an independent reader,
// and compares names, order and contents with the entries it was made from.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/zip_writer.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

using TestingSupport::readWholeFile;

// The output and exit status of a shell command.
inline std::pair<std::string, int> runCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  std::size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  return {output, pclose(pipe)};
}

// Lists and extracts `zip` with bsdtar and expects exactly the entries, in order; for a name given
// twice the later entry's bytes are the ones extracted. With `extract` false the entries are only
// listed and their data checked against the CRCs (bsdtar -xOf, written nowhere).
inline void expectBsdtarReads(const std::string& zip,
                              const std::vector<ModelExportService::ArchiveEntry>& entries,
                              bool extract = true) {
  ASSERT_EQ(runCommand("command -v bsdtar >/dev/null 2>&1").second, 0)
      << "bsdtar (Debian libarchive-tools) is needed to check the ZIP files; scripts/setup "
         "installs it";
  const TestingSupport::ScratchFolder scratch("tessaria-zip");
  const std::filesystem::path root = scratch.path();
  std::filesystem::create_directories(root / "out");
  const std::filesystem::path file = scratch.write("archive.zip", zip);
  const std::string env = "LC_ALL=C.UTF-8 ";
  const auto [listing, listStatus] = runCommand(env + "bsdtar -tf '" + file.string() + "' 2>&1");
  EXPECT_EQ(listStatus, 0) << listing;
  std::vector<std::string> names;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  std::vector<std::string> expectedNames;
  for (const auto& entry : entries) expectedNames.push_back(entry.path);
  EXPECT_EQ(names, expectedNames);

  if (extract) {
    const auto [log, status] = runCommand(env + "bsdtar -xf '" + file.string() + "' -C '" +
                                          (root / "out").string() + "' 2>&1");
    EXPECT_EQ(status, 0) << log;
    std::map<std::string, std::string> last;
    for (const auto& entry : entries) last[entry.path] = entry.bytes;
    for (const auto& [name, bytes] : last) {
      EXPECT_EQ(readWholeFile(root / "out" / std::filesystem::u8path(name)), bytes) << name;
    }
  } else {
    std::string all;
    for (const auto& entry : entries) all += entry.bytes;
    const auto [data, status] = runCommand(env + "bsdtar -xOf '" + file.string() + "'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(data, all);
  }
}

// One entry of `zip` as bsdtar extracts it ("" when it cannot).
inline std::string zipEntryText(const std::string& zip, const std::string& name) {
  const TestingSupport::ScratchFolder scratch("tessaria-zip");
  const std::string file = scratch.write("archive.zip", zip).string();
  const auto [text, status] =
      runCommand("LC_ALL=C.UTF-8 bsdtar -xOf '" + file + "' '" + name + "' 2>/dev/null");
  EXPECT_EQ(status, 0) << name;
  return text;
}

}  // namespace Tessaria::TestingSupport
