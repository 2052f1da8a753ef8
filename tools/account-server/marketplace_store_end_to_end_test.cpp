// The program's marketplace store against the seeded stand-in over real HTTPS on loopback: the
// listing page by page and a search, a download into the library, covers from the cache and by
// revalidation, a like and a report, and an upload resumed after a cut connection.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace_test_support.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"

namespace tessaria {
namespace {

// Passes requests to the stand-in; cuts the connection of the next package upload when asked.
class CuttableTransport final : public HTTPTransport {
 public:
  explicit CuttableTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
  HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
    if (request.method == "PUT" && cutNextPackage.exchange(false)) {
      throw HTTPError(HTTPError::Kind::cannotConnect, "connection cut");
    }
    return inner_->send(request, stop);
  }
  std::atomic<bool> cutNextPackage = false;

 private:
  std::shared_ptr<HTTPTransport> inner_;
};

class MarketplaceStoreEndToEndTest : public accountserver::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    transport = std::make_shared<CuttableTransport>(std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = accountserver::standInAuthority()}));
    configuration.baseURL = server_->apiBaseURL();
  }

  std::unique_ptr<MarketplaceStore> makeStore(SavedModelLibrary* library = nullptr) {
    MarketplaceStore::Services services;
    services.configuration = configuration;
    services.transport = transport;
    services.executor = ui.post();
    services.library = library;
    services.languageCode = [] { return std::string("en"); };
    return std::make_unique<MarketplaceStore>(services);
  }

  template <class Start>
  void run(Start begin) {
    bool finished = false;
    begin([&finished] { finished = true; });
    ASSERT_TRUE(ui.runUntil([&] { return finished; }, std::chrono::seconds(60)));
  }

  template <class T>
  T value(const std::function<void(MarketplaceStore::Completion<T>)>& begin) {
    std::optional<std::variant<T, std::exception_ptr>> outcome;
    begin([&](std::variant<T, std::exception_ptr> result) { outcome = std::move(result); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    if (!outcome) throw std::runtime_error("no outcome");
    if (auto* failure = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*failure);
    return std::get<T>(std::move(*outcome));
  }

  MarketplaceAPIConfiguration configuration;
  std::shared_ptr<CuttableTransport> transport;
  testing_support::PostQueue ui;
};

TEST_F(MarketplaceStoreEndToEndTest, ListsSearchesAndPages) {
  auto store = makeStore();
  run([&](auto done) { store->load("", {}, std::nullopt, false, done); });
  ASSERT_EQ(store->models().size(), 20U);
  EXPECT_TRUE(store->hasMorePages());
  EXPECT_FALSE(store->errorMessage());
  run([&](auto done) { store->loadNextPage(store->models().back().id, std::nullopt, done); });
  EXPECT_EQ(store->models().size(), static_cast<std::size_t>(kSeededModels));
  EXPECT_FALSE(store->hasMorePages());
  run([&](auto done) { store->loadTags(done); });
  EXPECT_FALSE(store->knownTags().empty());

  const std::string title = store->models()[7].title;
  run([&](auto done) { store->load(title, {}, std::nullopt, false, done); });
  ASSERT_FALSE(store->models().empty());
  EXPECT_TRUE(std::any_of(store->models().begin(), store->models().end(),
                          [&](const MarketplaceModel& model) { return model.title == title; }));
}

TEST_F(MarketplaceStoreEndToEndTest, DownloadsLikesReportsAndServesCoversFromTheCache) {
  const std::string token = session("ada@example.org");
  testing_support::ScratchFolder scratch{"market-e2e"};
  SavedModelLibrary library{userID("ada@example.org"), testing_support::syncOptions(scratch.path())};
  auto store = makeStore(&library);
  run([&](auto done) { store->load("", {}, token, false, done); });
  ASSERT_FALSE(store->models().empty());
  const MarketplaceModel first = store->models()[0];

  AppSessionUser user;
  user.userID = userID("ada@example.org");
  user.sessionToken = token;
  const SavedModelRecord record = value<SavedModelRecord>([&](auto done) {
    store->downloadModel(first.id, SavedModelSource::marketplace, user, done);
  });
  EXPECT_EQ(record.remoteModelID, first.id);
  ASSERT_EQ(library.downloads().size(), 1U);
  EXPECT_TRUE(std::filesystem::exists(library.downloads()[0].archivePath()));

  const MarketplaceModel liked =
      value<MarketplaceModel>([&](auto done) { store->toggleLike(first.id, true, token, done); });
  EXPECT_TRUE(liked.viewerHasLiked);
  EXPECT_EQ(store->modelWithID(first.id)->likeCount, liked.likeCount);
  const auto reported = value<MarketplaceHTTPClient::ReportResponse>([&](auto done) {
    store->report(store->models()[1].id, MarketplaceReportReason::spamOrMisleading, "a\\nb",
                  session("bob@example.org"), done);
  });
  EXPECT_TRUE(reported.ok);

  // The second load is fresh from the cache; once expired, the validator brings a 304.
  ASSERT_TRUE(first.previewImageURL);
  SessionTime clock = SessionClock::now();
  MarketplaceCoverLoader covers(transport, configuration, [&clock] { return clock; });
  const auto loaded = covers.loadData({*first.previewImageURL, std::nullopt});
  EXPECT_EQ(covers.loadData({*first.previewImageURL, std::nullopt}), loaded);
  clock += std::chrono::hours(1);
  const auto revalidated = covers.loadData({*first.previewImageURL, std::nullopt});
  EXPECT_NE(revalidated, loaded);
  EXPECT_EQ(revalidated->data(), loaded->data());
  EXPECT_GT(revalidated->expires(), clock);
  EXPECT_EQ(covers.loadImage({*first.previewImageURL, std::nullopt})->width > 0, true);
}

TEST_F(MarketplaceStoreEndToEndTest, ResumesAnUploadAfterACutConnection) {
  const std::string token = session("cleo@example.org");
  auto store = makeStore();
  run([&](auto done) { store->load("", {}, token, false, done); });
  ASSERT_FALSE(store->models().empty());
  const std::string archive = store->client()->downloadArchive(store->models()[0].id, token);

  MarketplaceUploadDraft draft;
  draft.title = "Tower";
  draft.description = "A tall tower.";
  draft.tags = {"Tower", " stone"};
  Image cover = Image::transparent(64, 64);
  std::fill(cover.pixels.begin(), cover.pixels.end(), std::uint8_t{200});
  draft.previewImageData = encodePNG(cover);
  draft.sourceKind = SavedModelSource::conversion;
  draft.inputKind = ModelInputKind::obj;
  draft.sourceFilename = "tower.obj";
  draft.archiveData = archive;
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  draft.previewMeshData = MarketplaceFacePacket::encode(quad);
  draft.artifacts = {{MarketplaceArtifactKind::javaDatapack, "tower.zip", "PK\x03\x04 java",
                      "Java 26.3 (data pack 121.0)", "tessaria-packages-v3-bedrock-states"},
                     {MarketplaceArtifactKind::bedrockMcPack, "tower.mcpack", "PK\x03\x04 bedrock",
                      "Bedrock 1.26.50+", "tessaria-packages-v3-bedrock-states"}};
  draft.totalBlocks = 10;
  draft.licenseConfirmed = true;

  const auto publish = [&](std::function<void(const MarketplaceModel&)> onResume) {
    std::optional<std::variant<MarketplaceModel, std::exception_ptr>> outcome;
    store->upload(draft, "5f0c8a2e-0000-4000-8000-000000000001", std::nullopt, "cleo", token,
                  std::move(onResume), [&](auto result) { outcome = std::move(result); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    return *outcome;
  };
  transport->cutNextPackage = true;
  const auto cut = publish({});
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(cut));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(cut)), HTTPError);

  std::optional<MarketplaceModel> resumed;
  const auto again = publish([&](const MarketplaceModel& model) { resumed = model; });
  ASSERT_TRUE(std::holds_alternative<MarketplaceModel>(again))
      << [&] {
           try {
             std::rethrow_exception(std::get<std::exception_ptr>(again));
           } catch (const MarketplaceHTTPClient::ClientError& error) {
             return error.description("en");
           } catch (const std::exception& error) {
             return std::string(error.what());
           }
         }();
  ui.runFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(resumed) << "the server held the submission";
  EXPECT_EQ(resumed->title, "Tower");
  const MarketplaceModel& published = std::get<MarketplaceModel>(again);
  EXPECT_EQ(published.tags, (std::vector<std::string>{"stone", "tower"}));
}

}  // namespace
}  // namespace tessaria
