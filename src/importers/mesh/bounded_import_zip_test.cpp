/*
 * Checks the reader against archives that the support helpers build in memory, mostly with one
 * field altered, and against one that bsdtar writes. A scratch folder holds each archive as a real
 * file; the test then opens it and, where data matters, reads entries through the consumer.
 * Exceptions are turned into Failure values, so a table can name the expected outcome of each
 * case. Opening and reading are tested apart, because directory faults and budget limits appear on
 * opening while faulty entry data appears only on delivery. Where one budget is passed to several
 * opens, its charges add up, and the order of those calls matters.
 */
#include "importers/mesh/bounded_import_zip.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stop_token>

#include "importers/mesh/importers_test_support.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using TestingSupport::endRecord;
using TestingSupport::ScratchFolder;
using TestingSupport::zipArchive;
using TestingSupport::ZipEntry;
using TestingSupport::ZipOptions;
using Failure = BoundedImportZIP::Failure;

// The failure of opening, or none when it opens.
std::optional<Failure> openFailure(const std::filesystem::path& file, ImportArchiveBudget& budget) {
  try {
    BoundedImportZIP::open(file, budget);
    return std::nullopt;
  } catch (const std::exception& error) {
    // An error outside the two kinds gives none here, which a caller would take for a successful
    // open. The expectation therefore fails the test and prints the message.
    const std::optional<Failure> failure = BoundedImportZIP::failureOf(error);
    EXPECT_TRUE(failure) << error.what();
    return failure;
  }
}

std::optional<Failure> openFailure(const std::filesystem::path& file) {
  // A fresh budget for each call, so the result depends on this archive alone and not on what
  // earlier opens charged.
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  return openFailure(file, budget);
}

std::string readAll(const BoundedImportZIP& zip, const BoundedImportZIP::Entry& entry) {
  std::string bytes;
  // Each read in these tests also checks the bound on a chunk, whatever the entry's size or
  // method.
  zip.readEntry(entry, [&](std::string_view chunk) {
    EXPECT_LE(chunk.size(), BoundedImportZIP::chunkBytes);
    bytes += chunk;
  });
  return bytes;
}

// The failure of delivering the archive's first entry.
std::optional<Failure> readFailure(const std::string& archive) {
  ScratchFolder scratch;
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  // Opening stands outside the try: an archive refused already here ends the test with an
  // exception and cannot pass for a failure of the entry's data.
  const BoundedImportZIP zip = BoundedImportZIP::open(scratch.write("a.zip", archive), budget);
  try {
    readAll(zip, zip.entries().at(0));
    return std::nullopt;
  } catch (const std::exception& error) {
    return BoundedImportZIP::failureOf(error);
  }
}

TEST(BoundedImportZIPTest, ReadsStoredAndDeflatedEntriesInBoundedChunks) {
  // 300,000 bytes need at least five chunks of 65,536, and the 70,000 equal bytes below need at
  // least two, so both entries cross chunk borders.
  const std::string big = TestingSupport::noise(300'000);
  const std::string archive = zipArchive({{"folder/", "", 0},
                                          {"a.txt", "hello", 0},
                                          {"big.obj", big, 8},
                                          {"empty", "", 0},
                                          {"n\xC3\xA4me.obj", std::string(70'000, 'x'), 8}});
  ScratchFolder scratch;
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  const BoundedImportZIP zip = BoundedImportZIP::open(scratch.write("a.zip", archive), budget);
  ASSERT_EQ(zip.entries().size(), 5u);
  EXPECT_TRUE(zip.entries()[0].isFolder());
  EXPECT_EQ(zip.entries()[4].path, "n\xC3\xA4me.obj");
  EXPECT_EQ(readAll(zip, zip.entries()[1]), "hello");
  EXPECT_EQ(readAll(zip, zip.entries()[2]), big);
  EXPECT_EQ(readAll(zip, zip.entries()[3]), "");
  EXPECT_EQ(readAll(zip, zip.entries()[4]), std::string(70'000, 'x'));
  // The folder and the empty file cost an entry each but no bytes. Opening charged 5 + 300,000 +
  // 70,000 bytes, and the reads above charged nothing more.
  EXPECT_EQ(budget.remainingEntries, 4096 - 5);
  EXPECT_EQ(budget.remainingBytes, 536'870'912 - 5 - 300'000 - 70'000);

  // Into a file, as the unpacking does.
  const std::filesystem::path out = scratch.path() / "out";
  {
    // extractEntry leaves the descriptor open, so the inner block ends the handle's life before
    // the file is read back.
    const FileHandle file(::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    zip.extractEntry(zip.entries()[2], file.get());
  }
  EXPECT_EQ(TestingSupport::readFile(out), big);
}

TEST(BoundedImportZIPTest, ReadsArchivesWrittenWithDataDescriptorsByAnotherWriter) {
  ScratchFolder scratch;
  const std::string big = TestingSupport::noise(200'000, 3);
  scratch.write("in/model.obj", big);
  scratch.write("in/textures/t.png", "png");
  // bsdtar stores the link itself unless told to follow it, so the entry carries a link's mode and
  // the target is not read.
  std::filesystem::create_symlink("/etc/passwd", scratch.path() / "in/link.txt");
  const std::filesystem::path zipFile = scratch.path() / "made.zip";
  // The archive's path is absolute because the command changes folder first; that also keeps the
  // stored names relative, such as "model.obj".
  const std::string command = "cd '" + (scratch.path() / "in").string() +
                              "' && bsdtar --format zip -cf '" + zipFile.string() +
                              "' model.obj textures link.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "bsdtar (libarchive-tools) makes the archive";
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  const BoundedImportZIP zip = BoundedImportZIP::open(zipFile, budget);
  // Guards the loop: with no entries, or with a model stored under another name, its content check
  // would be skipped without a failure.
  bool sawModel = false;
  for (const BoundedImportZIP::Entry& entry : zip.entries()) {
    if (entry.path == "model.obj") {
      sawModel = true;
      EXPECT_EQ(readAll(zip, entry), big);
    }
    // The link is stored as a link, and only it reads as one.
    EXPECT_EQ(entry.isSymbolicLink(), entry.path == "link.txt") << entry.path;
  }
  EXPECT_TRUE(sawModel);
}

TEST(BoundedImportZIPTest, ReadsTheModeUnderEveryHostByte) {
  // The mode sits in the upper 16 bits of the attributes: 0120777 is 0xA1FF, stored as 0xA1FF0000.
  // The lower half stays free for the DOS attributes.
  constexpr std::uint32_t link = 0120777u << 16;
  constexpr std::uint32_t file = 0100644u << 16;
  constexpr std::uint32_t folder = 040755u << 16;
  // 0x20 and 0x10 are the DOS archive and folder attributes in the low byte.
  const struct {
    const char* what;
    std::uint8_t host;
    std::uint32_t attributes;
    std::uint32_t mode;
  } cases[] = {
      {"Unix link", 3, link, 0120777u},
      {"Atari link", 5, link, 0120777u},
      {"BeOS link", 16, link, 0120777u},
      {"Darwin link", 19, link, 0120777u},
      {"host 30 link", 30, link, 0120777u},
      {"VMS link", 2, link, 0120777u},
      {"unknown host 99 link", 99, link, 0120777u},
      {"unknown host 255 link", 255, link, 0120777u},
      // A Unix tool that marks its entries as FAT still stores the mode above DOS's byte.
      {"FAT host with a Unix mode", 0, link | 0x20, 0120777u},
      {"NTFS host with a Unix mode", 10, link, 0120777u},
      {"Unix file", 3, file, 0100644u},
      {"Atari folder", 5, folder | 0x10, 040755u},
      {"DOS file", 0, 0x20, 0},
      {"DOS folder", 0, 0x10, 0},
      {"VFAT file", 14, 0x20, 0},
  };
  ScratchFolder scratch;
  for (const auto& c : cases) {
    ZipEntry entry{"etc", "/etc", 0};
    // The host is the high byte and 30 the low one, so host 3 gives 3 * 256 + 30 = 798. Host 255
    // gives 65,310, which still fits in 16 bits.
    entry.madeBy = static_cast<std::uint16_t>(c.host << 8 | 30);
    entry.externalAttributes = c.attributes;
    ImportArchiveBudget budget = ImportArchiveBudget::standard();
    const BoundedImportZIP zip =
        BoundedImportZIP::open(scratch.write("host.zip", zipArchive({entry})), budget);
    ASSERT_EQ(zip.entries().size(), 1u) << c.what;
    EXPECT_EQ(zip.entries()[0].unixMode, c.mode) << c.what;
    // The mask keeps only the file type: 0120777 becomes 0120000, a link, while 040755 becomes
    // 040000, a folder. The expected value comes from the table's mode, not from the host.
    EXPECT_EQ(zip.entries()[0].isSymbolicLink(), (c.mode & 0170000u) == 0120000u) << c.what;
  }
}

TEST(BoundedImportZIPTest, ExaminesArchivesUpToTheFileLimitAndRefusesOneByteMore) {
  ScratchFolder scratch;
  // Sparse files: an empty end record at the very end of a file of exactly the limit.
  const auto sparse = [&](const char* name, std::int64_t size) {
    const std::filesystem::path file = scratch.path() / name;
    const FileHandle fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    // Growing an empty file leaves a hole, so half a gigabyte takes hardly any space on file
    // systems that support sparse files.
    EXPECT_EQ(::ftruncate(fd.get(), size), 0);
    const std::string end = endRecord(0, 0, 0);
    // The record is 22 bytes with an empty comment, so at size - 22 it ends exactly at the end of
    // the file.
    EXPECT_EQ(::pwrite(fd.get(), end.data(), end.size(), size - 22), 22);
    return file;
  };
  EXPECT_EQ(openFailure(sparse("limit.zip", BoundedImportZIP::maxArchiveBytes)), std::nullopt);
  // The end record is as good as in the file before, so the extra byte alone decides. The result
  // is limit, not invalid.
  EXPECT_EQ(openFailure(sparse("over.zip", BoundedImportZIP::maxArchiveBytes + 1)), Failure::limit);
}

TEST(BoundedImportZIPTest, FindsTheEndRecordOnlyWhereItsCommentReachesTheEnd) {
  ScratchFolder scratch;
  // One byte less than the smallest end record, which is 22 bytes long.
  EXPECT_EQ(openFailure(scratch.write("21.zip", endRecord(0, 0, 0).substr(0, 21))),
            Failure::invalid);
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  EXPECT_TRUE(BoundedImportZIP::open(scratch.write("22.zip", endRecord(0, 0, 0)), budget)
                  .entries()
                  .empty());
  // An archive without entries is valid and costs nothing.
  EXPECT_EQ(budget, ImportArchiveBudget::standard());

  // The comment's length is a 16-bit field, so 65,535 is its maximum. With the record that makes
  // 65,557 bytes, exactly maxTailBytes.
  const std::string longest(65'535, 'c');
  ZipOptions withComment;
  withComment.comment = longest;
  EXPECT_EQ(openFailure(scratch.write("comment.zip", zipArchive({{"a.obj", "v", 0}}, withComment))),
            std::nullopt);
  // The added byte lies outside the comment, so the comment now stops one byte before the end. It
  // also pushes the record out of the tail of maxTailBytes.
  EXPECT_EQ(
      openFailure(scratch.write("extra.zip", zipArchive({{"a.obj", "v", 0}}, withComment) + "x")),
      Failure::invalid);

  // A record inside the comment counts only when its own comment length reaches the end; the
  // first such position from the end wins.
  ZipOptions decoy;
  // The inner record has no comment of its own, yet two bytes follow it, so it misses the end of
  // the file. The search has to go on to the real record, which lists one entry.
  decoy.comment = endRecord(7, 0, 0) + "xx";
  budget = ImportArchiveBudget::standard();
  EXPECT_EQ(BoundedImportZIP::open(
                scratch.write("decoy.zip", zipArchive({{"a.obj", "v", 0}}, decoy)), budget)
                .entries()
                .size(),
            1u);
  ZipOptions inner;
  // Here the inner record ends with the file and is met first from the end. The archive reads as
  // empty although it holds a.obj.
  inner.comment = endRecord(0, 0, 0);
  budget = ImportArchiveBudget::standard();
  EXPECT_TRUE(BoundedImportZIP::open(
                  scratch.write("inner.zip", zipArchive({{"a.obj", "v", 0}}, inner)), budget)
                  .entries()
                  .empty());
}

TEST(BoundedImportZIPTest, ChargesWholeDirectoriesAndSizesAgainstOneBudget) {
  ScratchFolder scratch;
  std::vector<ZipEntry> many;
  for (int i = 0; i < 4096; ++i)
    many.push_back({std::string("f").append(std::to_string(i)), "", 0});
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  EXPECT_EQ(openFailure(scratch.write("many.zip", zipArchive(many)), budget), std::nullopt);
  // The count may use up the budget exactly. The next open shares this budget and fails on a
  // single entry, since an archive gets no allowance of its own.
  EXPECT_EQ(budget.remainingEntries, 0);
  EXPECT_EQ(openFailure(scratch.write("one.zip", zipArchive({{"x", "", 0}})), budget),
            Failure::limit);

  // Sizes come from the directory alone: no data is needed to be refused.
  const auto sized = [](const std::string& name, std::uint32_t expanded) {
    ZipEntry entry{name, "", 0};
    // Only the recorded size is changed; the entry carries no data. A refusal must therefore come
    // from the directory.
    entry.expandedSize = expanded;
    return zipArchive({entry});
  };
  // The limit on an entry is inclusive: 134,217,728 bytes pass and one more is refused. The folder
  // below shows that a recorded size counts even where no data is expected.
  EXPECT_EQ(openFailure(scratch.write("max.zip", sized("big", 134'217'728))), std::nullopt);
  EXPECT_EQ(openFailure(scratch.write("over.zip", sized("big", 134'217'729))), Failure::limit);
  EXPECT_EQ(openFailure(scratch.write("folder.zip", sized("folder/", 134'217'729))),
            Failure::limit);
  // At most 100 bytes an entry, 150 in total and 10 entries. The first archive takes 100 bytes and
  // leaves 50, so the 60 of the second are refused although they are within the limit for one
  // entry.
  ImportArchiveBudget small{100, 150, 10};
  EXPECT_EQ(openFailure(scratch.write("a.zip", sized("a", 100)), small), std::nullopt);
  EXPECT_EQ(openFailure(scratch.write("b.zip", sized("b", 60)), small), Failure::limit);
  // The refused 60 bytes were not taken off, but the second archive's entry was, because the count
  // is charged before the sizes: 10 - 1 - 1 = 8.
  EXPECT_EQ(small.remainingBytes, 50);
  EXPECT_EQ(small.remainingEntries, 8);

  // The limit counts the bytes of the stored name and is inclusive. A longer name is a limit
  // failure, not an invalid archive.
  EXPECT_EQ(openFailure(scratch.write("n4096.zip", zipArchive({{std::string(4096, 'n'), "", 0}}))),
            std::nullopt);
  EXPECT_EQ(openFailure(scratch.write("n4097.zip", zipArchive({{std::string(4097, 'n'), "", 0}}))),
            Failure::limit);
}

TEST(BoundedImportZIPTest, RefusesStructuralFaultsWhenOpening) {
  ScratchFolder scratch;
  ZipEntry encrypted{"secret.obj", "v", 0};
  // Bit 0 of the flags marks an encrypted entry. The entry before it is readable, so the case
  // shows that one such entry refuses the whole archive.
  encrypted.flags = 1;
  ZipOptions multiDisk;
  multiDisk.disk = 1;
  ZipOptions allEntries;
  // The largest values of these fields are what ZIP64 writers use as markers. A count of 65,535
  // exceeds the 4,096 entries allowed and a size of 4,294,967,295 exceeds the limit for one entry,
  // so both give limit; the directory offset points far past the file and gives invalid.
  allEntries.totalEntries = 0xFFFF;
  ZipOptions farDirectory;
  farDirectory.directoryOffset = 0xFFFFFFFF;
  ZipEntry huge{"huge.obj", "", 0};
  huge.expandedSize = 0xFFFFFFFF;
  // The byte 0xFF never occurs in UTF-8, so "utf8" fails on its encoding. The name in "c1" is
  // well-formed UTF-8 holding U+0085, so only the rule on control characters can refuse it.
  const struct {
    const char* name;
    std::string archive;
    Failure failure;
  } cases[] = {
      {"encrypted", zipArchive({{"a.obj", "v", 0}, encrypted}), Failure::invalid},
      {"multi-disk", zipArchive({{"a.obj", "v", 0}}, multiDisk), Failure::invalid},
      {"utf8", zipArchive({{"bad\xFF.obj", "v", 0}}), Failure::invalid},
      // Control characters in a name, NUL among them, refuse the whole archive.
      {"nul", zipArchive({{"a.obj", "v", 0}, {std::string("..\0x/escaped.obj", 17), "v", 0}}),
       Failure::invalid},
      {"c0", zipArchive({{"line\nbreak.obj", "v", 0}}), Failure::invalid},
      {"del", zipArchive({{"del\x7F.obj", "v", 0}}), Failure::invalid},
      {"c1", zipArchive({{"next\xC2\x85line.obj", "v", 0}}), Failure::invalid},
      {"zip64 count", zipArchive({{"a.obj", "v", 0}}, allEntries), Failure::limit},
      {"zip64 size", zipArchive({huge}), Failure::limit},
      {"zip64 offset", zipArchive({{"a.obj", "v", 0}}, farDirectory), Failure::invalid},
      {"not a zip", std::string(100, 'z'), Failure::invalid},
      {"truncated directory", zipArchive({{"a.obj", "v", 0}}).substr(0, 40) + endRecord(1, 46, 30),
       Failure::invalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(openFailure(scratch.write(std::string(c.name) + ".zip", c.archive)), c.failure)
        << c.name;
  }
  // A named pipe in place of the archive neither stalls the open nor reads as an archive.
  const std::filesystem::path pipe = scratch.path() / "pipe.zip";
  // Nothing ever opens the writing end. A blocking open for reading would wait for a writer, and
  // the test would hang instead of failing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(openFailure(pipe), Failure::invalid);
}

TEST(BoundedImportZIPTest, RefusesEntriesWhoseDataDisagreesWithTheirRecord) {
  // 32 bytes. The altered sizes below are 31 and 33, one off in either direction, so a tolerance
  // of a single byte would show.
  const std::string data = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  ZipEntry storedSizes{"a", data, 0};
  // Stored data is not transformed, so both recorded sizes must agree; here they are 32 and 31.
  storedSizes.expandedSize = static_cast<std::uint32_t>(data.size() - 1);
  ZipEntry longer{"a", data, 8};
  longer.expandedSize = static_cast<std::uint32_t>(data.size() - 1);
  ZipEntry shorter{"a", data, 8};
  shorter.expandedSize = static_cast<std::uint32_t>(data.size() + 1);
  ZipEntry trailing{"a", data, 8};
  trailing.trailing = "extra";
  // Opening accepts an entry of an unsupported method; only its delivery is refused.
  ZipEntry method12{"a", data, 12};
  ZipEntry localMethod{"a", data, 8};
  // The directory says deflated and the local header says stored. The two must agree even though
  // the stream itself is intact.
  localMethod.localMethod = 0;
  ZipEntry badCRC{"a", data, 8};
  // A single flipped bit is enough; the sizes and the stream are still right, which leaves the
  // checksum as the only fault.
  badCRC.crc = TestingSupport::crcOf(data) ^ 1;
  ZipEntry badStoredCRC{"a", data, 0};
  // Zero is compared like any other value and does not mean that no checksum was recorded.
  badStoredCRC.crc = 0;
  ZipEntry cut{"a", data, 8};
  // The record ends the stream after five bytes, before deflate has reached its final block's end.
  cut.compressedSize = 5;
  const struct {
    const char* name;
    ZipEntry entry;
  } cases[] = {{"stored sizes differ", storedSizes},
               {"inflates longer", longer},
               {"inflates shorter", shorter},
               {"bytes after the stream", trailing},
               {"method 12", method12},
               {"local header method", localMethod},
               {"deflated CRC-32", badCRC},
               {"stored CRC-32", badStoredCRC},
               {"stream cut short", cut}};
  for (const auto& c : cases) {
    EXPECT_EQ(readFailure(zipArchive({c.entry})), Failure::invalid) << c.name;
  }
  // The same entry with nothing altered is delivered, so each refusal above comes from its one
  // changed field.
  EXPECT_EQ(readFailure(zipArchive({{"a", data, 8}})), std::nullopt);
}

TEST(BoundedImportZIPTest, PassesConsumerErrorsOnAndStopsWhenCancelled) {
  ScratchFolder scratch;
  ImportArchiveBudget budget = ImportArchiveBudget::standard();
  const BoundedImportZIP zip = BoundedImportZIP::open(
      scratch.write("a.zip", zipArchive({{"a", TestingSupport::noise(200'000), 8}})), budget);
  // The type does not derive from std::exception, so the test also shows that readEntry neither
  // wraps nor swallows foreign exceptions.
  struct Stop {};
  EXPECT_THROW(zip.readEntry(zip.entries()[0], [](std::string_view) { throw Stop{}; }), Stop);

  std::stop_source source;
  std::size_t chunks = 0;
  // readEntry takes no stop token; it sees the stop through this scope, which therefore has to
  // outlive the call.
  const CancellationScope scope(source.get_token());
  EXPECT_THROW(zip.readEntry(zip.entries()[0],
                             [&](std::string_view) {
                               ++chunks;
                               source.request_stop();
                             }),
               CancellationError);
  // The entry's 200,000 bytes would need at least four chunks. The stop requested during the first
  // is noticed before a second is handed over.
  EXPECT_EQ(chunks, 1u);
}

}  // namespace
}  // namespace Tessaria
