/*
 * Tests the export of a device's saved models: a withdrawal code is checked and exchanged for an
 * owner ID, and that owner's library is packed into a ZIP. The code and owner tests need no
 * network, because a scripted transport gives the answers. The library tests share a fixture that
 * lays out account folders in a scratch directory; a case that needs models adds them, writes the
 * index and then calls makeZip or collectEntries. ZIPs are read back into a map from entry path to
 * bytes, so the checks compare contents and not the raw archive.
 */
#include "library/device_model_export.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "platform/cancellation.hpp"
#include "importers/mesh/bounded_import_zip.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "platform/http.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
namespace dx = DeviceModelExport;
using TestingSupport::ScratchFolder;

constexpr std::string_view web = "https://tessaria.app";
const std::string owner = "3F2504E0-4F89-41D3-9A0C-0305E82C3301";
// A 36-character UUID, a dot and 43 further characters, 80 in total. The tail ends in "_-Z" so
// that the underscore, the hyphen and an upper-case letter are covered by the accepted cases.
const std::string code = "0b5e4a3c-1f2d-4e6a-8b7c-9d0e1f2a3b4c." + std::string(40, 'a') + "_-Z";

// Returns the failure's case, or nullopt when the action finishes. Exceptions of other types pass
// through and fail the calling test, so an unexpected error can't be taken for success.
std::optional<dx::Failure::Case> failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const dx::Failure& failure) {
    return failure.failureCase();
  }
  return std::nullopt;
}

// Answers every request with the next scripted status and body, remembering the requests.
class ScriptedTransport : public HTTPTransport {
 public:
  long status = 200;
  std::string body = R"({"ownerID": ")" + owner + R"("})";
  std::vector<HTTPRequest> requests;

  // The answer isn't used up: status and body stay in force until the test assigns new ones.
  // Requests are recorded before answering, which lets a test prove that nothing was sent.
  HTTPResponse send(const HTTPRequest& request, std::stop_token) override {
    requests.push_back(request);
    HTTPResponse response;
    response.status = status;
    response.body = body;
    return response;
  }
};

TEST(DeviceExportCodeTest, AcceptsCodesAndWithdrawalLinksOnly) {
  EXPECT_EQ(dx::exportCode("  \n" + code + "\t\r\n", web), code);
  EXPECT_EQ(dx::exportCode("https://tessaria.app/account/withdrawal/access#" + code, web), code);
  EXPECT_EQ(dx::exportCode("https://TESSARIA.app/account/withdrawal/access#" + code, web), code);
  // Several entries differ from a good input in one respect. Dropping the last character leaves 42
  // after the dot; putting "=" or "+" in its place restores the length of 80 but not the alphabet.
  // The UUID without hyphens is padded to 36 characters, so its length is right and only its form
  // is wrong. The links vary the scheme, host, port, path, query and missing fragment in turn.
  const std::string refused[] = {
      "",
      code + ".x",
      code.substr(0, code.size() - 1),
      code.substr(0, code.size() - 1) + "=",
      code.substr(0, code.size() - 1) + "+",
      "0b5e4a3c1f2d4e6a8b7c9d0e1f2a3b4c00ff." + std::string(43, 'a'),
      "http://tessaria.app/account/withdrawal/access#" + code,
      "https://evil.example/account/withdrawal/access#" + code,
      "https://tessaria.app:444/account/withdrawal/access#" + code,
      "https://tessaria.app/account/withdrawal/other#" + code,
      "https://tessaria.app/account/withdrawal/access?x=1#" + code,
      "https://tessaria.app/account/withdrawal/access",
  };
  for (const std::string& text : refused) {
    EXPECT_EQ(failureOf([&] { dx::exportCode(text, web); }), dx::Failure::Case::invalidCode)
        << text;
  }
}

TEST(DeviceExportOwnerTest, AsksTheWebSiteOnceAndReadsItsAnswer) {
  ScriptedTransport transport;
  EXPECT_EQ(dx::resolveOwner(code, web, transport), owner);
  // ASSERT stops the test here if nothing was sent, since the next line indexes the first request.
  ASSERT_EQ(transport.requests.size(), 1u);
  const HTTPRequest& request = transport.requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://tessaria.app/account/withdrawal/export-owner");
  EXPECT_EQ(request.timeout, std::chrono::seconds(20));
  EXPECT_LE(request.maxResponseBytes, dx::maxOwnerAnswerBytes);
  EXPECT_EQ(request.headers, (HTTPHeaders{{"Content-Type", "application/json"}}));

  // Client errors about the code (400, 401, 403, 404, 410) mean the code is bad, while a redirect,
  // a server error or an owner that isn't a UUID means the service can't be used at the moment. A
  // 302 is thus reported and not followed to another address.
  const struct {
    long status;
    std::string body;
    std::optional<dx::Failure::Case> failure;
  } answers[] = {
      {400, "", dx::Failure::Case::invalidCode}, {401, "", dx::Failure::Case::invalidCode},
      {403, "", dx::Failure::Case::invalidCode}, {404, "", dx::Failure::Case::invalidCode},
      {410, "", dx::Failure::Case::invalidCode}, {302, "", dx::Failure::Case::unavailable},
      {500, "", dx::Failure::Case::unavailable},
      {200, R"({"ownerID": "not-a-uuid"})", dx::Failure::Case::unavailable},
  };
  for (const auto& answer : answers) {
    transport.status = answer.status;
    transport.body = answer.body;
    EXPECT_EQ(failureOf([&] { dx::resolveOwner(code, web, transport); }), answer.failure)
        << answer.status << " " << answer.body;
  }
  // An answer that is not the expected object is the reader's error, not a success.
  for (const char* body : {"[]", "{", R"({"ownerID": 7})", "[[[[[[[[[[]]]]]]]]]]"}) {
    // With status 200 the body gets parsed; an error status would be reported before the JSON
    // mattered.
    transport.status = 200;
    transport.body = body;
    EXPECT_THROW(dx::resolveOwner(code, web, transport), JSONDecodingError) << body;
  }

  // A malformed code or an insecure web site sends nothing.
  transport.requests.clear();
  // Clearing the earlier requests first makes the final emptiness check speak for these two calls
  // alone.
  EXPECT_EQ(failureOf([&] { dx::resolveOwner("http://tessaria.app/account/withdrawal/access#" + code, web, transport); }),
            dx::Failure::Case::invalidCode);
  EXPECT_EQ(failureOf([&] { dx::resolveOwner(code, "http://tessaria.app", transport); }),
            dx::Failure::Case::unavailable);
  EXPECT_TRUE(transport.requests.empty());
}

TEST(DeviceExportNameTest, KeepsLettersNumbersAndSpacesWithinEightyBytes) {
  // No letter or number remains here, so the fallback name is used instead of an empty folder
  // name.
  EXPECT_EQ(dx::modelFolderName(" !?. "), "Model");
  // The slash is dropped but the spaces on both sides of it stay, which gives two spaces in a row.
  // The export test below expects the same doubled space in its folder name.
  EXPECT_EQ(dx::modelFolderName("Haus / Garten #2"), "Haus  Garten 2");
  // The limit counts UTF-8 bytes, not characters. In the last case below, 79 letters plus a
  // two-byte "ä" make 81 bytes, and the second "ä" is left out, so no character is cut in half.
  EXPECT_EQ(dx::modelFolderName(std::string(100, 'a')), std::string(80, 'a'));
  EXPECT_EQ(dx::modelFolderName("Brücke_1-Ä"), "Brücke_1-Ä");
  // The character that reaches 80 bytes may pass it.
  EXPECT_EQ(dx::modelFolderName(std::string(79, 'a') + "ää"), std::string(79, 'a') + "ä");
}

class DeviceExportLibraryTest : public ::testing::Test {
 protected:
  // Must stay the first member: the paths below are initialised from it in order of declaration.
  ScratchFolder folder_{"device-export"};
  fs::path support = folder_.path() / "support";
  fs::path documents = folder_.path() / "documents";
  fs::path temporary = folder_.path() / "tmp";

  // Only the work folder is created. The support and documents roots stay absent until a test adds
  // something, which is the starting state of the case without any library.
  void SetUp() override { fs::create_directories(temporary); }

  // This layout has to match the one the export derives from the owner ID; otherwise the models
  // added here would not be found.
  LibraryLocation account(const fs::path& root) const {
    const fs::path folder = root / "TessariaLibrary" / "Accounts" / ("user-" + owner);
    return {folder, folder / "Downloads", folder / "downloads.json"};
  }
  // A model in the index with its archive and cover.
  SavedModelRecord addModel(const fs::path& root, std::uint8_t tag, std::string title,
                            std::string archive = "") {
    const LibraryLocation location = account(root);
    fs::create_directories(location.downloadsFolder);
    SavedModelRecord record = TestingSupport::sampleRecord(tag, location.downloadsFolder);
    record.title = std::move(title);
    record.tags = {"castle", "stone"};
    record.subtitle = "A small house";
    write(record.archivePath(), archive.empty() ? TestingSupport::archiveBytes(3) : archive);
    return record;
  }
  void writeIndex(const fs::path& root, const std::vector<SavedModelRecord>& records) {
    LibraryIndex::writeIndex(account(root), records);
  }
  static void write(const fs::path& file, std::string_view bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next step reads it. Existing content is truncated.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Read back through the import side's ZIP reader, which checks every record.
  static std::map<std::string, std::string> unzip(const fs::path& file) {
    ImportArchiveBudget budget{std::int64_t{1} << 30, std::int64_t{1} << 32, 100000};
    const BoundedImportZIP zip = BoundedImportZIP::open(file, budget);
    std::map<std::string, std::string> entries;
    for (const auto& entry : zip.entries()) {
      // Looking the path up first creates the string, so an entry without any bytes still appears
      // in the map. Chunks are then appended in the order they arrive.
      std::string& bytes = entries[entry.path];
      zip.readEntry(entry, [&bytes](std::string_view chunk) { bytes += chunk; });
    }
    return entries;
  }
};

TEST_F(DeviceExportLibraryTest, ExportsEveryModelInEveryFormatAndSkipsADamagedOne) {
  const SavedModelRecord house = addModel(support, 1, "Haus / Garten");
  const SavedModelRecord broken = addModel(support, 2, "Broken", "not an archive");
  const SavedModelRecord tower = addModel(support, 3, "Tower");
  // An unreadable cover must not cost the model its export: the house is still written, and its
  // text file carries the note about the image.
  write(house.previewImagePath, "plain text, no image");
  writeIndex(support, {house, broken, tower});
  // An archive the index does not list, and one that differs from a listed one only in case.
  write(account(support).downloadsFolder / "extra.blockarchive", TestingSupport::archiveBytes(2, "Extra Model.stl"));
  const std::string upper = fs::path(tower.archivePath()).filename().string();
  std::string shouted = upper;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  write(account(support).downloadsFolder / shouted, TestingSupport::archiveBytes(2));

  const dx::ExportedZip zip = dx::makeZip(owner, {support, documents}, temporary);
  // Only the broken archive counts as skipped. The upper-case copy of the tower's archive is
  // treated as already listed and isn't counted.
  EXPECT_EQ(zip.skippedCount(), 1);
  const auto entries = unzip(zip.zipFile());
  // Folder numbers follow the order of the index: house 1, broken 2, tower 3. The unlisted archive
  // comes after them as 4 and takes its name from its source file name, "Extra Model.stl", not
  // from extra.blockarchive.
  EXPECT_EQ(entries.at("Tessaria/1-Haus  Garten/Modell.txt"),
            "Titel / Title\nHaus / Garten\n\nBeschreibung / Description\nA small house\n\n"
            "Schlagwörter / Tags\ncastle\nstone\n\nCover: Bilddatei nicht lesbar / Image file unreadable");
  for (const char* folder : {"Java-Datapack", "Java-MCFunction", "Bedrock-MCPack",
                             "Bedrock-MCFunction", "Bedrock-Server"}) {
    const std::string prefix = std::string("Tessaria/3-Tower/") + folder + "/";
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const auto& e) { return e.first.starts_with(prefix); }))
        << prefix;
  }
  EXPECT_TRUE(entries.contains("Tessaria/4-Extra Model/Modell.txt"));
  // The skipped model leaves a gap at 2 instead of moving the tower up, so the number in
  // Export.txt still identifies it.
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                           [](const auto& e) { return e.first.starts_with("Tessaria/2-"); }));
  // A folder with number 5 would mean that the upper-case copy had been exported as a model of its
  // own.
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(),
                           [](const auto& e) { return e.first.starts_with("Tessaria/5-"); }));
  EXPECT_NE(entries.at("Tessaria/Export.txt").find("2: " + fs::path(broken.archivePath()).filename().string()),
            std::string::npos);
}

// The saved ZIP gets the mode of every other export (0644 less the umask), not the private one
// of the work folder's file, and replaces what the destination held.
TEST_F(DeviceExportLibraryTest, TheSavedZipIsReadableByOthersLikeEveryExport) {
  const SavedModelRecord tower = addModel(support, 1, "Tower");
  writeIndex(support, {tower});
  const dx::ExportedZip zip = dx::makeZip(owner, {support, documents}, temporary);
  const fs::path destination = temporary / "Tessaria Export.zip";
  write(destination, "older export");
  // The umask belongs to the whole process and may differ between machines. Fixing it at 022 makes
  // the expected mode definite, 0666 without 022 being 0644, and the old value is put back right
  // after the save.
  const mode_t mask = ::umask(022);
  zip.saveTo(destination);
  ::umask(mask);
  EXPECT_EQ(fs::status(destination).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  // The work file is still readable after saveTo, so saving has to copy it and not move it away.
  EXPECT_EQ(unzip(destination), unzip(zip.zipFile()));
  // A missing parent folder is an error; saveTo doesn't create it.
  EXPECT_THROW(zip.saveTo(temporary / "missing folder" / "x.zip"), Error);
}

TEST_F(DeviceExportLibraryTest, FindsTheLibraryOrSaysThereIsNone) {
  // Neither root exists yet, so this is the plain case of no library. The next call differs:
  // "user" isn't a UUID, and it is refused as invalid instead of being reported as empty.
  EXPECT_EQ(failureOf([&] { dx::makeZip(owner, {support, documents}, temporary); }),
            dx::Failure::Case::noModels);
  EXPECT_EQ(failureOf([&] { dx::makeZip("user", {support}, temporary); }),
            dx::Failure::Case::invalidLibrary);
  // An empty Downloads folder without index is passed over for the documents' library.
  fs::create_directories(account(support).downloadsFolder);
  const SavedModelRecord old = addModel(documents, 9, "Old");
  writeIndex(documents, {old});
  const auto entries = dx::collectEntries(owner, {support, documents});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].record->title, "Old");
  // Covers both refused makeZip calls and collectEntries, none of which may leave anything in the
  // work folder.
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(DeviceExportLibraryTest, RefusesLinksAnywhereInTheLibrary) {
  const SavedModelRecord house = addModel(support, 1, "House");
  writeIndex(support, {house});
  const fs::path wal = account(support).accountFolder / "record-edits.sqlite-wal";
  // The link points to a real file inside the same library, so the refusal can only come from its
  // being a link, not from a missing or outside target.
  fs::create_symlink(house.archivePath(), wal);
  EXPECT_EQ(failureOf([&] { dx::makeZip(owner, {support}, temporary); }),
            dx::Failure::Case::invalidLibrary);
  // This deletes the link, not the archive behind it. Each link is removed before the next is
  // made, so that each refusal is caused by one link alone.
  fs::remove(wal);
  fs::create_symlink(house.archivePath(), account(support).downloadsFolder / "link.blockarchive");
  EXPECT_EQ(failureOf([&] { dx::makeZip(owner, {support}, temporary); }),
            dx::Failure::Case::invalidLibrary);
  fs::remove(account(support).downloadsFolder / "link.blockarchive");

  // An account folder that is a link to somewhere else.
  const fs::path elsewhere = folder_.path() / "elsewhere";
  // The content moves unchanged and stays reachable through the link, which leaves the linked
  // account folder as the sole reason to refuse.
  fs::rename(account(support).accountFolder, elsewhere);
  fs::create_directory_symlink(elsewhere, account(support).accountFolder);
  EXPECT_EQ(failureOf([&] { dx::makeZip(owner, {support}, temporary); }),
            dx::Failure::Case::invalidLibrary);
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(DeviceExportLibraryTest, CountsJavaOnlyModelsAndLeavesNothingWhenCancelled) {
  BlockGrid lab;
  lab.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  // The block that makes this model Java-only. Such a model is counted separately and still gets
  // its Java folders, so the skipped count stays 0.
  lab.setBlock({0, 1, 0}, BlockID("minecraft:moving_piston[facing=north,type=normal]"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "Lab.glb";
  metadata.inputKind = "glb";
  const SavedModelRecord house = addModel(support, 1, "House");
  const SavedModelRecord piston =
      addModel(support, 2, "Lab", ModelExportService::encodeBlockArchive(lab, metadata).data);
  writeIndex(support, {house, piston});
  const dx::ExportedZip zip = dx::makeZip(owner, {support}, temporary);
  EXPECT_EQ(zip.javaOnlyCount(), 1);
  EXPECT_EQ(zip.skippedCount(), 0);
  const auto entries = unzip(zip.zipFile());
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
    return e.first.starts_with("Tessaria/2-Lab/Java-Datapack/");
  }));

  std::stop_source stop;
  stop.request_stop();
  // The scope lasts until the end of the test, and the stop is already requested, so makeZip meets
  // the cancellation at its first check.
  const CancellationScope cancelled(stop.get_token());
  EXPECT_THROW(dx::makeZip(owner, {support}, temporary), CancellationError);
  // The one remaining item belongs to the earlier ZIP, which is still alive here. Anything left by
  // the cancelled call would raise the count to 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(temporary), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace Tessaria
