#include "library/upload_payload.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/task_runner.hpp"
#include "library/library_folders.hpp"
#include "library/library_test_support.hpp"
#include "library/record_listing.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "preview/material_fingerprint.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::errorKey;
using TestingSupport::PostQueue;
using TestingSupport::sampleContent;
using TestingSupport::ScratchFolder;

using UploadOutcome = std::variant<UploadPayload, std::exception_ptr>;

struct TooLargeForRequest : std::exception {};
struct PacketTooLarge : std::exception {};
struct MeshTooComplex : std::exception {};

// Packets of the stand-in codec: "packet:" and the vertex count.
std::string packetOf(const MeshData& mesh) { return "packet:" + std::to_string(mesh.positions.size()); }

// An archive whose block table carries a preview-only property, which normalisation removes.
std::string previewStateArchive() {
  BlockArchiveCodec::Archive archive =
      BlockArchiveCodec::decodeArchive(TestingSupport::archiveBytes(2));
  archive.blockTable.at(0) = "minecraft:stone[preview_only=1]";
  return BlockArchiveCodec::encodeArchive(archive);
}

class ViewStandIn : public UploadViewRenderer {
 public:
  std::vector<SnapshotViewImage> render(const UploadViewScene& scene) override {
    scenes.push_back(scene);
    return images;
  }
  std::vector<UploadViewScene> scenes;
  std::vector<SnapshotViewImage> images{{"front", "jpeg", {}}};
};

class UploadPayloadTest : public ::testing::Test {
 protected:
  UploadPayloadTest()
      : library("42", TestingSupport::postedOptions(scratch.path(), ui.post())),
        uploads(library, options()) {}
  UploadPreparation::Options options() {
    UploadPreparation::Options o;
    o.catalog = &TestingSupport::testCatalog();
    o.renderCachePacket = [this](const MeshData& mesh) {
      ++encoded;
      return packetOf(mesh);
    };
    o.renderCacheMesh = [](std::string_view packet) {
      if (!packet.starts_with("packet:")) throw std::runtime_error("not a packet");
      return MeshData{};
    };
    o.checkUploadArchiveSize = [this](std::uint64_t size) {
      ++sizeChecks;
      if (size > requestLimit) throw TooLargeForRequest();
    };
    o.checkPreviewPacketSize = [this](std::uint64_t size) {
      if (size > packetLimit) throw PacketTooLarge();
    };
    o.checkPreviewVertexCount = [this](std::size_t vertices) {
      askedVertices.push_back(vertices);
      if (vertices > vertexLimit) throw MeshTooComplex();
    };
    return o;
  }
  SavedModelRecord saved(const std::string& archive) {
    NewRecordContent content = sampleContent("Castle.stl");
    content.archiveData = archive;
    return TestingSupport::saveNow(library, content);
  }
  UploadOutcome prepare(const SavedModelRecord& record, std::stop_token stop = {},
                        UploadViewRenderer* renderer = nullptr) {
    std::optional<UploadOutcome> outcome;
    uploads.prepareUploadPayload(record, "Castle", renderer ? renderer : &views, false, stop,
                                 [&](UploadOutcome r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return std::move(*outcome);
  }
  static UploadPayload payloadOf(UploadOutcome outcome) {
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
      ADD_FAILURE() << errorKey(*error);
      return {};
    }
    return std::get<UploadPayload>(std::move(outcome));
  }

  ScratchFolder scratch{"library-upload"};
  PostQueue ui;
  SavedModelLibrary library;
  UploadPreparation uploads;
  ViewStandIn views;
  int encoded = 0;
  int sizeChecks = 0;
  std::uint64_t requestLimit = 16 << 20;
  std::uint64_t packetLimit = 16 << 20;
  std::size_t vertexLimit = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> askedVertices;
};

using Check = std::variant<std::monostate, std::exception_ptr>;

TEST(UploadCandidatesTest, TheyFollowTheList) {
  ScratchFolder scratch{"library-upload-candidates"};
  SavedModelLibrary library("42", TestingSupport::syncOptions(scratch.path()));
  const UploadPreparation uploads(library);
  EXPECT_EQ(uploads.uploadCandidates().first(), nullptr);
  std::vector<SavedModelRecord> saved;
  for (const char* name : {"a.stl", "b.stl", "c.stl", "d.stl"}) {
    saved.push_back(TestingSupport::saveNow(library, sampleContent(name)));
  }
  // Saved within one second, so all four have one date: the list order decides.
  SavedModelRecord linked = saved[1];
  linked.remoteModelID = "";
  SavedModelRecord downloaded = saved[2];
  downloaded.source = SavedModelSource::marketplace;
  SavedModelRecord shared = saved[3];
  shared.source = SavedModelSource::shared;
  library.storeEdits({linked, downloaded, shared});
  const UploadCandidates& candidates = uploads.uploadCandidates();
  EXPECT_EQ(&uploads.uploadCandidates(), &candidates);
  ASSERT_EQ(candidates.ready.size(), 1u);
  EXPECT_EQ(candidates.ready[0].id, saved[0].id);
  ASSERT_EQ(candidates.unavailable.size(), 2u);
  EXPECT_FALSE(candidates.byID.contains(shared.id));
  EXPECT_EQ(candidates.first()->id, saved[0].id);
  library.deletion().deleteRecordNow(saved[0].id);
  EXPECT_TRUE(uploads.uploadCandidates().ready.empty());
  EXPECT_EQ(uploads.uploadCandidates().first()->id, uploads.uploadCandidates().unavailable[0].id);
  // Another account's list is never the one kept.
  library.setActiveOwner("43");
  EXPECT_EQ(uploads.uploadCandidates().first(), nullptr);
}

TEST(UploadPayloadStepsTest, TheSignatureIsTheLowerCaseHexDigestOfTheGivenBytes) {
  const std::string archive = TestingSupport::archiveBytes(3);
  const BlockArchiveCodec::Archive decoded = BlockArchiveCodec::decodeArchive(archive);
  const BlockGrid grid = BlockArchiveCodec::expandForExport(decoded);
  const UploadPayloadSteps::Packages packages =
      UploadPayloadSteps::packages(decoded, grid, RecordID::random(), "Castle", "abc");
  EXPECT_EQ(packages.signature,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(packages.blockStates, std::vector<std::string>{"minecraft:stone"});
  ASSERT_FALSE(packages.artifacts.empty());
  EXPECT_EQ(packages.artifacts.front().kind, ModelExportService::MarketplaceArtifactKind::javaDatapack);
}

// The uploaded archive is the normalised one, the file on disk stays as it was, and the signature
// the views carry is that of the uploaded bytes, the same on every upload.
TEST_F(UploadPayloadTest, UploadsTheNormalisedArchiveUnderItsSignature) {
  const struct {
    std::string archive;
    bool rewritten;
  } cases[] = {{TestingSupport::archiveBytes(3), false}, {previewStateArchive(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rewritten);
    views.scenes.clear();
    const SavedModelRecord record = saved(c.archive);
    const UploadPayload first = payloadOf(prepare(record));
    const UploadPayload second = payloadOf(prepare(record));
    EXPECT_EQ(first.archiveData != c.archive, c.rewritten);
    EXPECT_EQ(readFileBytes(*record.blockArchivePath, 1 << 20), c.archive);
    EXPECT_EQ(first.archiveData, second.archiveData);
    ASSERT_EQ(views.scenes.size(), 2u);
    EXPECT_EQ(views.scenes[0].packageSignature, sha256Hex(first.archiveData));
    EXPECT_EQ(views.scenes[1].packageSignature, views.scenes[0].packageSignature);
    EXPECT_EQ(views.scenes[0].size, 768);
    EXPECT_EQ(views.scenes[0].blockStates, std::vector<std::string>{"minecraft:stone"});
    EXPECT_FALSE(first.artifacts.empty());
  }
}

// The check before an upload ends with nothing for a record that can go, and with the error its
// upload would meet otherwise: a missing archive, an archive too large for a request, a packet
// too large for an upload. A prepared payload brings the stored cover when asked.
TEST_F(UploadPayloadTest, TheCheckBeforeAnUploadFindsWhatWouldStopIt) {
  using Check = std::variant<std::monostate, std::exception_ptr>;
  const auto check = [&](const SavedModelRecord& record) {
    std::optional<Check> outcome;
    uploads.checkUpload(record, {}, [&](Check r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Check{});
  };
  const auto failure = [](const Check& outcome) -> std::exception_ptr {
    const auto* error = std::get_if<std::exception_ptr>(&outcome);
    return error ? *error : nullptr;
  };
  const SavedModelRecord record = saved(TestingSupport::archiveBytes(3));
  EXPECT_EQ(failure(check(record)), nullptr);
  EXPECT_TRUE(fs::exists(LibraryFolders::renderCachePath(library.archives().archivePath(record))));

  packetLimit = 4;
  EXPECT_THROW(std::rethrow_exception(failure(check(record))), PacketTooLarge);
  packetLimit = 16 << 20;
  requestLimit = 10;
  EXPECT_THROW(std::rethrow_exception(failure(check(record))), TooLargeForRequest);
  requestLimit = 16 << 20;

  const UploadPayload payload = [&] {
    std::optional<UploadOutcome> outcome;
    uploads.prepareUploadPayload(record, "Castle", &views, true, {},
                                 [&](UploadOutcome r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return payloadOf(std::move(*outcome));
  }();
  EXPECT_EQ(payload.storedCover, readFileBytes(record.previewImagePath, 16 << 20));
  EXPECT_FALSE(payload.storedCover.empty());

  fs::remove(library.archives().archivePath(record));
  EXPECT_EQ(errorKey(failure(check(record))), "myModels.archiveLoadError");
  EXPECT_EQ(errorKey(std::get<std::exception_ptr>(prepare(record))), "myModels.archiveLoadError");
}

// The upload after a successful check of the same record and archive revision takes the archive
// the check read and the packet it built: nothing is read or built twice. Another revision, or
// a record checked before another one, is read afresh.
TEST_F(UploadPayloadTest, TheUploadTakesWhatTheCheckReadAndBuilt) {
  using Check = std::variant<std::monostate, std::exception_ptr>;
  const auto check = [&](const SavedModelRecord& record) {
    std::optional<Check> outcome;
    uploads.checkUpload(record, {}, [&](Check r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome && std::holds_alternative<std::monostate>(*outcome));
  };
  const SavedModelRecord record = saved(previewStateArchive());
  const SavedModelRecord other = saved(TestingSupport::archiveBytes(2));
  check(record);
  const int checks = sizeChecks;
  const int packets = encoded;
  const UploadPayload payload = payloadOf(prepare(record));
  EXPECT_EQ(sizeChecks, checks) << "the archive was not read again";
  EXPECT_EQ(encoded, packets) << "the packet was not built again";
  EXPECT_FALSE(payload.archiveData.empty());
  EXPECT_FALSE(payload.previewMeshData.empty());
  // Taken once: the next upload reads again.
  payloadOf(prepare(record));
  EXPECT_GT(sizeChecks, checks);

  // A rewritten archive is another revision.
  check(record);
  library.listing().renewArchiveRevision(record.id);
  int before = sizeChecks;
  payloadOf(prepare(record));
  EXPECT_GT(sizeChecks, before);
  // The check of another record is not this one's.
  check(other);
  before = sizeChecks;
  payloadOf(prepare(record));
  EXPECT_GT(sizeChecks, before);
}

// A slab of 250 x 200 stone blocks: a grid wide and large enough for the per-face mesher.
std::string slabArchive() {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {249, 0, 199}, BlockID("minecraft:stone"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "slab.stl";
  return ModelExportService::encodeBlockArchive(grid, metadata).data;
}

// A mesh with more vertices than a packet holds is refused by the vertex check, before it is
// written or encoded; one within the limit is asked with its own count and goes on.
TEST_F(UploadPayloadTest, AMeshTooComplexForAPacketIsRefusedBeforeItIsBuilt) {
  const SavedModelRecord record = saved(slabArchive());
  const auto check = [&] {
    std::optional<Check> outcome;
    uploads.checkUpload(record, {}, [&](Check r) { outcome = std::move(r); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    return outcome.value_or(Check{});
  };
  vertexLimit = 1000;
  const Check refused = check();
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(refused));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(refused)), MeshTooComplex);
  EXPECT_EQ(encoded, 0);
  EXPECT_FALSE(uploads.keepsCheckedUpload());
  EXPECT_FALSE(fs::exists(LibraryFolders::renderCachePath(library.archives().archivePath(record))));

  vertexLimit = std::numeric_limits<std::size_t>::max();
  askedVertices.clear();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(check()));
  ASSERT_EQ(askedVertices.size(), 1u);
  const UploadPayload payload = payloadOf(prepare(record));
  EXPECT_EQ(payload.previewMeshData, "packet:" + std::to_string(askedVertices[0]));
}

// What a successful check kept for the upload goes once its screen lets it go, and a check that
// ends after that keeps nothing: the next upload reads the archive again.
TEST_F(UploadPayloadTest, ACheckedUploadIsLetGoWhenItsScreenCloses) {
  const SavedModelRecord record = saved(TestingSupport::archiveBytes(3));
  std::optional<Check> outcome;
  uploads.checkUpload(record, {}, [&](Check r) { outcome = std::move(r); });
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(uploads.keepsCheckedUpload());
  uploads.releaseCheckedUpload();
  EXPECT_FALSE(uploads.keepsCheckedUpload());

  outcome.reset();
  uploads.checkUpload(record, {}, [&](Check r) { outcome = std::move(r); });
  uploads.releaseCheckedUpload();
  ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*outcome));
  EXPECT_FALSE(uploads.keepsCheckedUpload());
  const int reads = sizeChecks;
  payloadOf(prepare(record));
  EXPECT_GT(sizeChecks, reads) << "the upload read the archive again";
}

// A record that is gone or whose cover was replaced is refused at once, before any file is read.
TEST_F(UploadPayloadTest, AStaleRecordIsRefusedBeforeAnyRead) {
  const SavedModelRecord listed = saved(TestingSupport::archiveBytes(3));
  SavedModelRecord otherCover = listed;
  otherCover.previewImagePath += ".old";
  SavedModelRecord unlisted = listed;
  unlisted.id = RecordID::random();
  for (const SavedModelRecord& record : {otherCover, unlisted}) {
    std::optional<UploadOutcome> outcome;
    uploads.prepareUploadPayload(record, "Castle", &views, false, {},
                                 [&](UploadOutcome r) { outcome = std::move(r); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "error.cancelled");
  }
  EXPECT_EQ(sizeChecks, 0);
}

TEST_F(UploadPayloadTest, AnOwnerSwitchOrStopMidRunEndsCancelled) {
  const SavedModelRecord record = saved(TestingSupport::archiveBytes(3));
  for (const bool switchOwner : {true, false}) {
    SCOPED_TRACE(switchOwner);
    std::stop_source stop;
    std::optional<UploadOutcome> outcome;
    uploads.prepareUploadPayload(record, "Castle", &views, false, stop.get_token(),
                                 [&](UploadOutcome r) { outcome = std::move(r); });
    if (switchOwner) {
      library.setActiveOwner("someone else");
    } else {
      stop.request_stop();
    }
    ASSERT_TRUE(ui.runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(errorKey(std::get<std::exception_ptr>(*outcome)), "error.cancelled");
    library.setActiveOwner("42");
  }
  EXPECT_TRUE(views.scenes.empty());
}

// The render cache serves an unchanged archive byte for byte; a missing, invalid or oversized one
// is replaced by the built packet, and an archive that normalisation rewrote leaves it alone.
TEST_F(UploadPayloadTest, TheRenderCacheIsUsedOnlyWhileItMatchesTheArchive) {
  const std::string valid = "packet:cached";
  const auto padded = [](std::size_t size) {
    std::string bytes = "packet:";
    bytes.resize(size, 'x');
    return bytes;
  };
  const struct {
    const char* name;
    bool rewritten;
    std::optional<std::string> cache;
    bool fromCache;
    bool cacheRewritten;
  } cases[] = {
      {"valid", false, valid, true, false},
      {"missing", false, std::nullopt, false, true},
      {"invalid", false, std::string("garbage"), false, true},
      {"empty", false, std::string(), false, true},
      {"at the limit", false, padded(8'388'608), true, false},
      {"over the limit", false, padded(8'388'609), false, true},
      {"archive rewritten", true, valid, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SavedModelRecord record =
        saved(c.rewritten ? previewStateArchive() : TestingSupport::archiveBytes(3));
    const fs::path cache = LibraryFolders::renderCachePath(record.archivePath());
    if (c.cache) writeFileAtomically(cache, *c.cache);
    encoded = 0;
    const UploadPayload payload = payloadOf(prepare(record));
    const std::string onDisk = fs::exists(cache) ? readFileBytes(cache, 16 << 20) : "none";
    if (c.fromCache) {
      EXPECT_EQ(payload.previewMeshData, *c.cache);
      EXPECT_EQ(encoded, 0);
    } else {
      EXPECT_TRUE(payload.previewMeshData.starts_with("packet:"));
      EXPECT_NE(payload.previewMeshData, c.cache.value_or(""));
      EXPECT_EQ(encoded, 1);
    }
    EXPECT_EQ(onDisk, c.cacheRewritten ? payload.previewMeshData : c.cache.value_or("none"));
  }
}

TEST_F(UploadPayloadTest, ViewImagesOverTwoMebibytesAreDropped) {
  views.images = {{"front", std::string(2'097'152, 'j'), {}},
                  {"left", std::string(2'097'153, 'j'), {}},
                  {"top", "jpeg", {}}};
  const UploadPayload payload =
      payloadOf(prepare(saved(TestingSupport::archiveBytes(3))));
  ASSERT_EQ(payload.viewImages.size(), 2u);
  EXPECT_EQ(payload.viewImages[0].id, "front");
  EXPECT_EQ(payload.viewImages[1].id, "top");
}

TEST_F(UploadPayloadTest, AnEmptyGridHasNoViewsButTheRestOfThePayload) {
  const UploadPayload payload =
      payloadOf(prepare(saved(TestingSupport::archiveBytes(0))));
  EXPECT_TRUE(views.scenes.empty());
  EXPECT_TRUE(payload.viewImages.empty());
  EXPECT_FALSE(payload.archiveData.empty());
  EXPECT_TRUE(payload.previewMeshData.starts_with("packet:"));
}

// An archive too large for one request fails before it is decoded; a damaged one with the
// decoder's own error; neither leaves a render cache.
TEST_F(UploadPayloadTest, AnArchiveThatCannotBeUploadedFailsWithItsOwnError) {
  const std::string archive = TestingSupport::archiveBytes(3);
  const SavedModelRecord record = saved(archive);
  const fs::path cache = LibraryFolders::renderCachePath(record.archivePath());

  requestLimit = archive.size() - 1;
  UploadOutcome outcome = prepare(record);
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(outcome)), TooLargeForRequest);
  requestLimit = 16 << 20;

  for (const std::string& damaged : {archive.substr(0, archive.size() / 2), std::string()}) {
    writeFileAtomically(*record.blockArchivePath, damaged);
    outcome = prepare(record);
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(outcome));
    EXPECT_NE(errorKey(std::get<std::exception_ptr>(outcome)), "error.cancelled");
  }
  EXPECT_FALSE(fs::exists(cache));
}

// The eight views of a small model on the upload background, each signed with the uploaded
// archive's digest and the scene's material fingerprint.
TEST_F(UploadPayloadTest, DrawsTheEightViewsOfTheModel) {
  BlockGrid grid;
  for (std::int64_t y = 0; y < 4; ++y) grid.setBlock({0, y, 0}, BlockID("minecraft:stone"));
  for (std::int64_t x = 1; x < 4; ++x) grid.setBlock({x, 0, 0}, BlockID("minecraft:oak_planks"));
  BlockArchiveCodec::Metadata metadata;
  metadata.sourceFilename = "tower.stl";
  const SavedModelRecord record =
      saved(ModelExportService::encodeBlockArchive(grid, metadata).data);
  TaskRunner runner(1);
  OffscreenUploadViews renderer(runner);
  const UploadPayload payload = payloadOf(prepare(record, {}, &renderer));
  ASSERT_EQ(payload.viewImages.size(), snapshotViews.size());
  for (std::size_t i = 0; i < snapshotViews.size(); ++i) {
    const SnapshotViewImage& view = payload.viewImages[i];
    EXPECT_EQ(view.id, snapshotViews[i].name);
    EXPECT_EQ(view.creation.sourceArchiveSHA256, sha256Hex(payload.archiveData));
    EXPECT_EQ(view.creation.materialFingerprintSHA256.value_or("").size(), 64u);
    EXPECT_EQ(view.creation.renderSize, (std::array<double, 2>{768, 768}));
    const Image image = decodeImage(view.imageData);
    EXPECT_GT(image.width, 0);
    TestingSupport::writeSnapshotIfAsked(image, "upload_" + view.id);
  }
}

}  // namespace
}  // namespace Tessaria
