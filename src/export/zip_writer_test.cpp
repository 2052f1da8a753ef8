/*
 * Checks the ZIP writer at three levels: exact header bytes at computed offsets, limits and date
 * conversion, and archives read back by independent tools. Most archives use one fixed stamp, so
 * their bytes can be predicted and compared. The offset arithmetic rests on the record sizes: 30
 * bytes plus name and data for a local entry, 46 plus name for a directory record and 22 for the
 * end record. The streaming writer is held to the in-memory result and to its behaviour after a
 * sink error.
 */
#include "export/zip_writer.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/zip_test_support.hpp"
#include "platform/error.hpp"

namespace Tessaria {
namespace {

using namespace ModelExportService;

// Reads little-endian, as the format stores its numbers. The cast to an unsigned byte comes first,
// because a negative char would otherwise spread its sign into the upper bits. The caller must
// keep offset + 1 inside the string.
std::uint32_t u16At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + 1])) << 8;
}
std::uint32_t u32At(const std::string& bytes, std::size_t offset) {
  return u16At(bytes, offset) | u16At(bytes, offset + 2) << 16;
}

// 1 May 2024, 13:07:58: the year is stored as 2024 - 1980 = 44 and the seconds halved, so 29
// stands for 58.
constexpr std::uint32_t dosStamp =
    (44U << 25) | (5U << 21) | (1U << 16) | (13U << 11) | (7U << 5) | 29U;

TEST(ZipWriterTest, LaysOutHeadersDirectoryAndEndRecord) {
  const std::vector<ArchiveEntry> entries{{"a", "x"}, {"b/c", "yz"}};
  const std::string zip = zipArchive(entries, dosStamp);
  // The local entries take 30+1+1 = 32 and 30+3+2 = 35 bytes, so the directory starts at 67. Its
  // records take 47 and 49 bytes, which puts the end record at 163, and 163 + 22 = 185.
  ASSERT_EQ(zip.size(), 185U);
  struct Field {
    std::size_t offset;
    std::uint32_t value;
    bool wide;
  };
  const std::vector<Field> fields{
      {0, 0x04034B50, true},
      {4, 20, false},
      {6, 0, false},
      {8, 0, false},
      {10, dosStamp & 0xFFFF, false},
      {12, dosStamp >> 16, false},
      {18, 1, true},
      {22, 1, true},
      {26, 1, false},
      {28, 0, false},
      {32, 0x04034B50, true},
      {32 + 26, 3, false},
      {67, 0x02014B50, true},
      {67 + 4, 0x0314, false},
      {67 + 38, 0100644U << 16, true},
      {67 + 42, 0, true},
      {67 + 47, 0x02014B50, true},
      {67 + 47 + 42, 32, true},
      {163, 0x06054B50, true},
      {163 + 8, 2, false},
      {163 + 10, 2, false},
      {163 + 12, 96, true},
      {163 + 16, 67, true},
      {163 + 20, 0, false},
  };
  for (const Field& field : fields) {
    EXPECT_EQ(field.wide ? u32At(zip, field.offset) : u16At(zip, field.offset), field.value)
        << "offset " << field.offset;
  }
  EXPECT_EQ(u32At(zip, 14),
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("x"), 1)));
  // Data follows the name without a gap: "a" is at 30 and its content "x" at 31.
  EXPECT_EQ(zip.substr(30, 2), "ax");
  EXPECT_EQ(zip.substr(62, 5), "b/cyz");
  TestingSupport::expectBsdtarReads(zip, entries);
}

TEST(ZipWriterTest, HandlesEmptyListsEmptyDataNamesAndDuplicates) {
  const std::string empty = zipArchive({}, dosStamp);
  EXPECT_EQ(empty.size(), 22U);
  EXPECT_EQ(u32At(empty, 0), 0x06054B50U);
  EXPECT_EQ(u16At(empty, 8), 0U);
  EXPECT_EQ(u32At(empty, 12), 0U);
  EXPECT_EQ(u32At(empty, 16), 0U);
  TestingSupport::expectBsdtarReads(empty, {});

  // Empty data: CRC 0 and sizes 0, the next header follows the name at once; non-ASCII names are
  // their UTF-8 bytes with the UTF-8 flag (bit 11) in both headers, ASCII names have flags 0;
  // duplicates stay, in order.
  const std::vector<ArchiveEntry> entries{
      {"empty", ""}, {"m\xC3\xBCll.txt", "data"}, {"dir/same", "1"}, {"dir/same", "2"}};
  const std::string zip = zipArchive(entries, dosStamp);
  EXPECT_EQ(u32At(zip, 14), 0U);
  EXPECT_EQ(u32At(zip, 18), 0U);
  // The first entry takes 30 + 5 + 0 = 35 bytes, so the second local header starts at 35.
  EXPECT_EQ(u32At(zip, 30 + 5), 0x04034B50U);
  // The name has eight characters but nine bytes, and the header counts bytes.
  EXPECT_EQ(u16At(zip, 35 + 26), 9U);
  EXPECT_EQ(u16At(zip, 6), 0U);
  EXPECT_EQ(u16At(zip, 35 + 6), 0x0800U);
  // The directory offset sits at byte 16 of the 22-byte end record, which is 6 bytes before the
  // end of the archive.
  const std::size_t directory = u32At(zip, zip.size() - 6);
  EXPECT_EQ(u32At(zip, directory + 46 + 5), 0x02014B50U);
  EXPECT_EQ(u16At(zip, directory + 8), 0U);
  EXPECT_EQ(u16At(zip, directory + 46 + 5 + 8), 0x0800U);
  TestingSupport::expectBsdtarReads(zip, entries);

  // The same entries within one stamp give the same bytes.
  EXPECT_EQ(zipArchive(entries, dosStamp), zip);

  // Info-ZIP's unzip keeps a UTF-8 name as it is only from a Unix host, and gives the file the
  // mode the directory records.
  const TestingSupport::ScratchFolder scratch("tessaria-zip");
  scratch.write("names.zip", zip);
  const auto [output, status] = TestingSupport::runCommand(
      "cd '" + scratch.path().string() + "' && LC_ALL=C.UTF-8 unzip -oq names.zip 2>&1");
  EXPECT_EQ(status, 0) << output;
  const std::filesystem::path extracted = scratch.path() / "m\xC3\xBCll.txt";
  ASSERT_TRUE(std::filesystem::is_regular_file(extracted));
  EXPECT_NE(std::filesystem::status(extracted).permissions() & std::filesystem::perms::owner_read,
            std::filesystem::perms::none);
}

TEST(ZipWriterTest, StampsEveryEntryWithOneEvenSecondDosTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    std::uint32_t expected;
  };
  const std::vector<Case> cases{
      {2024, 5, 1, 13, 7, 59,
       (44U << 25) | (5U << 21) | (1U << 16) | (13U << 11) | (7U << 5) | 29U},
      {1975, 3, 4, 1, 2, 4, (0U << 25) | (3U << 21) | (4U << 16) | (1U << 11) | (2U << 5) | 2U},
      {2107, 12, 31, 23, 59, 59,
       (127U << 25) | (12U << 21) | (31U << 16) | (23U << 11) | (59U << 5) | 29U},
      {2300, 1, 1, 0, 0, 0,
       (127U << 25) | (12U << 21) | (31U << 16) | (23U << 11) | (59U << 5) | 29U},
      {1980, 0, 0, -1, -1, -1, (1U << 21) | (1U << 16)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dosDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
  }
  const std::vector<ArchiveEntry> entries{{"a", "1"}, {"b", "2"}};
  const std::string zip = zipArchive(entries);
  TestingSupport::expectBsdtarReads(zip, entries);
  const std::uint32_t first = u32At(zip, 10);
  EXPECT_EQ(u32At(zip, 32 + 10), first);
  // The top seven bits of the stamp hold the year minus 1980.
  EXPECT_GE(first >> 25, 44U);  // written in 2024 or later
}

TEST(ZipWriterTest, RefusesInputBeyondTheFormat) {
  EXPECT_THROW(zipArchive({{std::string(maxZipNameBytes + 1, 'n'), ""}}, dosStamp), LimitError);
  // Duplicate names are allowed, so the count of 65,536 is the one limit this list passes.
  const std::vector<ArchiveEntry> many(maxZipEntries + 1, ArchiveEntry{"a", ""});
  EXPECT_THROW(zipArchive(many, dosStamp), LimitError);
  std::vector<ArchiveEntry> most;
  for (std::size_t i = 0; i < maxZipEntries; ++i) most.push_back({std::to_string(i), ""});
  const std::string largest = zipArchive(most, dosStamp);
  EXPECT_EQ(u16At(largest, largest.size() - 12), maxZipEntries);
  // Listing without extraction spares the creation of 65,535 files.
  TestingSupport::expectBsdtarReads(largest, most, false);
  const std::string longName(maxZipNameBytes, 'n');
  // This name becomes a real file, and common Linux file systems allow 255 bytes for one name.
  TestingSupport::expectBsdtarReads(zipArchive({{longName.substr(0, 255), "x"}}, dosStamp),
                                     {{longName.substr(0, 255), "x"}});
}

// The streamed form writes the same bytes as the archive in memory, piece by piece; a sink that
// fails passes its error on and the writer takes nothing more.
TEST(ZipStreamWriterTest, StreamsTheSameArchiveAndStopsAtASinkFailure) {
  const std::vector<ArchiveEntry> entries = {
      {"Tessaria/1-Haus/Modell.txt", "Titel / Title\nHaus"}, {"Tessaria/2-Brücke/x.bin", ""}};
  const std::uint32_t stamp = dosDateTime(2026, 12, 28, 1, 2, 4);
  std::string streamed;
  std::size_t pieces = 0;
  ZipStreamWriter writer(
      [&](std::string_view bytes) {
        streamed += bytes;
        ++pieces;
      },
      stamp);
  for (const ArchiveEntry& entry : entries) writer.add(entry.path, entry.bytes);
  writer.finish();
  EXPECT_EQ(streamed, zipArchive(entries, stamp));
  // Each add calls the sink twice, for header and data, and finish calls it twice more: six pieces
  // for two entries.
  EXPECT_GT(pieces, entries.size());
  EXPECT_EQ(writer.bytesWritten(), streamed.size());

  int calls = 0;
  ZipStreamWriter failing([&](std::string_view) {
    // Entry "a" uses calls 1 and 2, so the failure hits the local header of "b".
    if (++calls == 3) throw Error("error.file.write");
  });
  failing.add("a", "1");
  EXPECT_THROW(failing.add("b", "2"), Error);
  EXPECT_THROW(failing.add("c", "3"), Error);
  EXPECT_THROW(failing.finish(), Error);
  // The refused add and finish must not reach the sink, so the count stays at 3.
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace Tessaria
