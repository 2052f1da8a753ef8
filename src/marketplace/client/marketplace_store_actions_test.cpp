/*
 * Drives a MarketplaceStore through its downloads, mesh previews, likes, reports, moderation,
 * uploads and local saves, against an HTTP server that lives inside the test bench. The tests
 * follow one shape: routes are registered, the server is started, the store is built, and then
 * calls are made and checked. An asynchronous call delivers its result through the bench's UI
 * queue, so a test has to pump that queue until the completion has run. Checks look at both ends:
 * what the store and the SavedModelLibrary hold afterwards, and which requests the server
 * recorded, with their tokens, queries and bodies. Where a test needs a library, it is put into
 * the services before the store is constructed.
 */
#include <gtest/gtest.h>

#include "library/library_test_support.hpp"
#include "library/marketplace_links.hpp"
#include "library/saved_model_library.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "platform/image.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_face_packet.hpp"
#include "marketplace/client/marketplace_store_test_bench.hpp"
#include "platform/cancellation.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using TestingSupport::answerJSON;
using TestingSupport::MarketplaceStoreBench;
using TestingSupport::pageFrom;
using ClientError = MarketplaceHTTPClient::ClientError;

// Turns a completion-style call into a return value by pumping the UI queue until the completion
// has stored its result. Callers must name T explicitly, because it cannot be deduced from a
// lambda passed as a std::function.
template <class T>
std::variant<T, std::exception_ptr> outcomeOf(MarketplaceStoreBench& bench,
                                              const std::function<void(MarketplaceStore::Completion<T>)>& start) {
  std::optional<std::variant<T, std::exception_ptr>> outcome;
  start([&](std::variant<T, std::exception_ptr> result) { outcome = std::move(result); });
  EXPECT_TRUE(bench.ui.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
  // After a timeout the expectation above has already failed, and the caller gets the exception
  // alternative holding a null pointer. Success checks on the result therefore fail as well,
  // instead of reading an empty optional.
  return outcome ? std::move(*outcome) : std::variant<T, std::exception_ptr>(std::exception_ptr());
}

// Rethrowing is the only way to look inside an exception_ptr. Both a success and a failure of
// another type give nullopt, so comparing the result with a Kind passes for a ClientError of that
// kind alone.
template <class T>
std::optional<ClientError::Kind> clientFailure(const std::variant<T, std::exception_ptr>& outcome) {
  if (!std::holds_alternative<std::exception_ptr>(outcome)) return std::nullopt;
  try {
    std::rethrow_exception(std::get<std::exception_ptr>(outcome));
  } catch (const ClientError& error) {
    return error.kind();
  } catch (...) {
  }
  return std::nullopt;
}

// The user id is the owner the download test opens its library with, so a download made for this
// user matches the active owner until a test switches it.
AppSessionUser userWithToken(const std::string& token) {
  AppSessionUser user;
  user.userID = "u1";
  user.sessionToken = token;
  return user;
}

// One store runs the same download three times while two flags change what the server does: first
// a plain success, then a failing cover, then a change of owner halfway. A second bench covers the
// store that has no configuration.
TEST(MarketplaceStoreActionsTest, DownloadsIntoTheUsersLibrary) {
  TestingSupport::ScratchFolder scratch{"market-download"};
  SavedModelLibrary library{"u1", TestingSupport::syncOptions(scratch.path())};
  MarketplaceStoreBench bench;
  bool coverFails = false;
  bool switchOwner = false;
  // The origin is read inside the handler, when the server is already running. The cover URL thus
  // points back at this same server, which is the case in which the session token is expected to
  // go along with the cover request.
  bench.route("GET", "/api/models/m-1", [&](const httplib::Request&, httplib::Response& response) {
    nlohmann::json model = minimalModelJSON("m-1");
    model["previewImageURL"] = bench.server.origin() + "/api/covers/m-1.png";
    answerJSON(response, 200, model);
  });
  bench.route("GET", "/api/models/m-1/archive", [&](const httplib::Request&, httplib::Response& response) {
    // The switch is queued before the handler returns, and the response is sent only after that.
    // It is therefore waiting in the UI queue before the client can have the archive.
    if (switchOwner) bench.ui.post()([&] { library.setActiveOwner("u2"); });
    response.set_content(TestingSupport::archiveBytes(3), "application/octet-stream");
  });
  bench.route("GET", "/api/covers/m-1.png", [&](const httplib::Request&, httplib::Response& response) {
    if (coverFails) {
      response.status = 500;
      return;
    }
    Image image = Image::transparent(8, 8);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{180});
    response.set_content(encodePNG(image), "image/png");
  });
  // The server is started directly rather than through bench.start(), because the services still
  // need the library before the store is built from them.
  bench.server.start();
  MarketplaceStore::Services services = bench.services();
  services.library = &library;
  MarketplaceStore store(services);

  // The source passed in is conversion, while the saved record is expected to say marketplace. The
  // check on record.source therefore cannot pass by the argument merely being echoed.
  const auto download = [&] {
    return outcomeOf<SavedModelRecord>(bench, [&](auto done) {
      store.downloadModel("m-1", SavedModelSource::conversion, userWithToken("tok"), done);
    });
  };
  auto saved = download();
  ASSERT_TRUE(std::holds_alternative<SavedModelRecord>(saved));
  // This refers into the variant held by saved, which stays untouched by the later downloads
  // because each of those returns a variant of its own.
  const SavedModelRecord& record = std::get<SavedModelRecord>(saved);
  EXPECT_EQ(record.source, SavedModelSource::marketplace);
  EXPECT_EQ(record.title, "Castle");
  EXPECT_EQ(record.remoteModelID, "m-1");
  ASSERT_EQ(library.downloads().size(), 1U);
  // The path in the record must lead to a file that was really written, not just be filled in.
  EXPECT_TRUE(std::filesystem::exists(library.downloads()[0].previewImagePath));
  EXPECT_EQ(bench.seen("/api/covers/m-1.png").at(0).token, "tok") << "the API's own origin";
  EXPECT_EQ(bench.seen("/api/models/m-1/archive").at(0).token, "tok");

  // A cover that fails to load is left out; the model is saved all the same.
  coverFails = true;
  store.covers()->storeCover({}, {"unused", std::nullopt});
  EXPECT_TRUE(std::holds_alternative<SavedModelRecord>(download()));

  // A switch of the library's owner while the archive arrives saves nothing.
  switchOwner = true;
  const std::size_t before = library.downloads().size();
  const auto switched = download();
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(switched));
  EXPECT_EQ(TestingSupport::errorKey(std::get<std::exception_ptr>(switched)), "error.cancelled");
  // The count in before was taken while u1 was the owner, so u1 has to be active again before the
  // two counts can be compared.
  library.setActiveOwner("u1");
  EXPECT_EQ(library.downloads().size(), before);

  MarketplaceStoreBench unconfigured;
  // Passing false starts this bench without a configuration. The call must still complete, with an
  // error, rather than leave its caller waiting.
  MarketplaceStore& none = unconfigured.start(false);
  EXPECT_EQ(clientFailure(outcomeOf<SavedModelRecord>(unconfigured, [&](auto done) {
              none.downloadModel("m-1", SavedModelSource::marketplace, userWithToken("t"), done);
            })),
            ClientError::Kind::missingConfiguration);
}

// Encodes a mesh on the server side and expects the store to decode it back to an equal one, then
// feeds it bytes that are no valid packet.
TEST(MarketplaceStoreActionsTest, LoadsAndDecodesPreviewMeshes) {
  MarketplaceStoreBench bench;
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2 and so cover the
  // whole square.
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  bench.route("GET", R"(/api/models/([^/]+)/mesh)", [&](const httplib::Request& request,
                                                        httplib::Response& response) {
    // The id in the path picks the reply: bad gets undecodable bytes with a normal success status,
    // so the failure has to come from the decoder and not from HTTP.
    const std::string packet = request.matches[1] == "bad" ? std::string("TSF1garbage")
                                                           : MarketplaceFacePacket::encode(quad);
    response.set_content(packet, "application/octet-stream");
  });
  MarketplaceStore& store = bench.start();
  auto mesh = outcomeOf<MeshData>(bench, [&](auto done) { store.loadPreviewMesh("m-1", std::nullopt, true, done); });
  ASSERT_TRUE(std::holds_alternative<MeshData>(mesh));
  EXPECT_EQ(std::get<MeshData>(mesh), quad);
  // The third argument of loadPreviewMesh becomes the review=1 query. With false, as in the call
  // for bad below, the query is left out entirely rather than sent as 0.
  EXPECT_EQ(bench.seen("/api/models/m-1/mesh").at(0).query.find("review")->second, "1");
  auto bad = outcomeOf<MeshData>(bench, [&](auto done) { store.loadPreviewMesh("bad", std::nullopt, false, done); });
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(bad));
  EXPECT_EQ(TestingSupport::errorKey(std::get<std::exception_ptr>(bad)), "market.packet.invalid");
  EXPECT_TRUE(bench.seen("/api/models/bad/mesh").at(0).query.empty());
}

// Covers where a fetched model ends up: in the row the listing already has for it, or nowhere if
// the session token changed before the reply was delivered.
TEST(MarketplaceStoreActionsTest, FetchesOneModelIntoTheListsUnlessTheSessionChanged) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    answerJSON(response, 200, pageFrom(request, 2));
  });
  bench.route("GET", R"(/api/models/([^/]+))", [](const httplib::Request& request,
                                                  httplib::Response& response) {
    nlohmann::json model = minimalModelJSON(request.matches[1]);
    model["title"] = "Fresh";
    answerJSON(response, 200, model);
  });
  MarketplaceStore& store = bench.start();
  // The listing has to be loaded first, and with the same token as the fetch below, so that there
  // is a row for the fetched model to replace.
  bench.run([&](auto done) { store.load("", {}, std::string("tok"), false, done); });
  auto fresh = outcomeOf<MarketplaceModel>(
      bench, [&](auto done) { store.fetchModel("m-1", std::string("tok"), true, done); });
  ASSERT_TRUE(std::holds_alternative<MarketplaceModel>(fresh));
  // The listing holds two models and m-1 is the second of them. Finding the new title at index 1
  // shows that the row was replaced where it stood.
  EXPECT_EQ(store.models().at(1).title, "Fresh");
  EXPECT_EQ(bench.seen("/api/models/m-1").at(0).query.find("review")->second, "1");
  EXPECT_EQ(bench.seen("/api/models/m-1").at(0).token, "tok");

  // The id goes out as one segment, encoded once: the server reads it back as it was.
  auto odd = outcomeOf<MarketplaceModel>(
      bench, [&](auto done) { store.fetchModel("50%off", std::nullopt, false, done); });
  ASSERT_TRUE(std::holds_alternative<MarketplaceModel>(odd));
  // The percent sign travels as %25 and the server decodes it once, giving 50%off again. Encoding
  // it twice would make the server see 50%25off, and the id it answers with would differ.
  EXPECT_EQ(std::get<MarketplaceModel>(odd).id, "50%off");
  EXPECT_TRUE(bench.seen("/api/models/50%off").at(0).query.empty());

  // A reply for the listing of another session is dropped.
  std::optional<std::variant<MarketplaceModel, std::exception_ptr>> late;
  // The queue is not pumped between this call and the token change, so the completion cannot run
  // before the session is a different one. Pumping here would remove the case being tested.
  store.fetchModel("m-0", std::string("tok"), false, [&](auto result) { late = std::move(result); });
  store.updateSessionToken(std::string("other"));
  ASSERT_TRUE(bench.ui.runUntil([&] { return late.has_value(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*late));
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(*late)), CancellationError);
}

// In a listing filtered to favourites, a like can change which models belong there. The steps
// cover a row that leaves, one that is updated, one that is missing and a like made under a
// different token.
TEST(MarketplaceStoreActionsTest, KeepsTheFavouritesListingTruthfulAfterLikes) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    nlohmann::json page = pageFrom(request, 3);
    for (auto& item : page["items"]) item["viewerHasLiked"] = true;
    // The page also reports the filter back, as a real favourites listing would, alongside items
    // that are all marked as liked.
    page["filters"] = {{"favoritesOnly", true}};
    answerJSON(response, 200, page);
  });
  bench.route("POST", R"(/api/models/([^/]+)/like)", [](const httplib::Request& request,
                                                        httplib::Response& response) {
    nlohmann::json model = minimalModelJSON(request.matches[1]);
    model["viewerHasLiked"] = true;
    model["likeCount"] = 5;
    answerJSON(response, 200, model);
  });
  // The reply carries no viewerHasLiked set to true, unlike the rows of the listing. This is the
  // answer that takes a model out of the favourites.
  bench.route("DELETE", R"(/api/models/([^/]+)/like)", [](const httplib::Request& request,
                                                          httplib::Response& response) {
    answerJSON(response, 200, minimalModelJSON(request.matches[1]));
  });
  MarketplaceStore& store = bench.start();
  MarketplaceFilters favourites;
  favourites.favoritesOnly = true;
  bench.run([&](auto done) { store.load("", favourites, std::string("tok"), false, done); });
  ASSERT_EQ(store.models().size(), 3U);

  auto unliked = outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.toggleLike("m-1", false, "tok", done); });
  ASSERT_TRUE(std::holds_alternative<MarketplaceModel>(unliked));
  EXPECT_EQ(store.models().size(), 2U);
  // The offset follows the removed row from 3 down to 2. Left at 3, it would no longer agree with
  // the two rows that are shown.
  EXPECT_EQ(store.currentOffset(), 2);
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.toggleLike("m-2", true, "tok", done); });
  EXPECT_EQ(store.modelWithID("m-2")->likeCount, 5) << "replaced in place";
  // Taken just before the like, so that the one listing request it triggers can be told apart from
  // those made earlier.
  const std::size_t pages = bench.seen("/api/models").size();
  // The model new is not among the loaded rows, so there is nothing to replace. The listing is
  // fetched again to find out where it belongs.
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.toggleLike("new", true, "tok", done); });
  // Both conditions are needed: the request count shows that the reload reached the server, and
  // isLoading shows that its reply has been taken in. Checking only the second could pass before
  // the reload starts.
  bench.ui.runUntil([&] { return bench.seen("/api/models").size() > pages && !store.isLoading(); });
  EXPECT_EQ(bench.seen("/api/models").size(), pages + 1) << "the first page again";
  // A like under another token leaves the listing alone.
  const std::size_t shown = store.models().size();
  // The reload brought m-0 back as a liked row, and under the listing's own token this unlike
  // would remove it. An unchanged size therefore shows that the token made the difference.
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.toggleLike("m-0", false, "other", done); });
  EXPECT_EQ(store.models().size(), shown);
}

// The four listed models are used up step by step, so the order matters: m-0 is reported, released
// and only then deleted, m-1 leaves through its report, m-2 is removed by moderation, and m-3
// survives a refused deletion.
TEST(MarketplaceStoreActionsTest, ReportsModeratesBlocksAndDeletes) {
  MarketplaceStoreBench bench;
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    answerJSON(response, 200, pageFrom(request, 4));
  });
  bench.route("POST", R"(/api/models/([^/]+)/report)", [](const httplib::Request& request,
                                                          httplib::Response& response) {
    // A report on m-0 only raises its count and carries a warning, while any other report
    // quarantines the model. Between them the two replies reach both success messages and both
    // outcomes for the row.
    if (request.matches[1] == "m-0") {
      answerJSON(response, 200, {{"ok", true}, {"reportCount", 2}, {"reporterWarning", "w"}});
    } else {
      answerJSON(response, 200, {{"ok", true}, {"moderationStatus", "quarantined"}});
    }
  });
  bench.route("POST", R"(/api/models/([^/]+)/moderation)", [](const httplib::Request& request,
                                                              httplib::Response& response) {
    nlohmann::json model = minimalModelJSON(request.matches[1]);
    const auto body = nlohmann::json::parse(request.body);
    model["moderationStatus"] = body["action"] == "remove" ? "removed" : "public";
    answerJSON(response, 200, model);
  });
  bench.route("PUT", R"(/api/users/([^/]+)/personal-block)", [](const httplib::Request&,
                                                               httplib::Response& response) {
    answerJSON(response, 200, {{"blocked", true}});
  });
  bench.route("DELETE", R"(/api/models/([^/]+))", [](const httplib::Request& request,
                                                   httplib::Response& response) {
    // The refusal for m-3 comes with status 200, so only the ok field in the body tells it apart
    // from a successful deletion.
    answerJSON(response, 200, {{"ok", request.matches[1] != "m-3"}});
  });
  MarketplaceStore& store = bench.start();
  bench.run([&](auto done) { store.load("", {}, std::string("tok"), false, done); });

  outcomeOf<MarketplaceHTTPClient::ReportResponse>(bench, [&](auto done) {
    store.report("m-0", MarketplaceReportReason::spamOrMisleading, "a\\nb", "tok", done);
  });
  // The server's warning is just "w", yet the message is a full sentence of the client's own. The
  // presence of the warning selects the text; its wording is not shown.
  EXPECT_EQ(store.successMessage(),
            "Report saved. Your recent reports were rated as unfounded, so this report may be "
            "reviewed with lower priority during automatic checks.");
  EXPECT_EQ(store.modelWithID("m-0")->reportCount, 2);
  EXPECT_TRUE(store.modelWithID("m-0")->viewerHasReported);
  outcomeOf<MarketplaceHTTPClient::ReportResponse>(bench, [&](auto done) {
    store.report("m-1", MarketplaceReportReason::otherViolation, "", "tok", done);
  });
  EXPECT_EQ(store.successMessage(), "Thank you. Your report was saved.");
  EXPECT_EQ(store.modelWithID("m-1"), nullptr) << "quarantined by the report";

  MarketplaceStore::ModerationDecision removal;
  removal.action = "remove";
  removal.reason = MarketplaceRemovalReason::otherViolation;
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.moderate("m-2", removal, "tok", done); });
  EXPECT_EQ(store.modelWithID("m-2"), nullptr);
  EXPECT_EQ(store.successMessage(), "The model was removed.");
  // The whole body is compared, so this also proves that a decision without reportIDs sends no key
  // for them, and that the reason goes out in its snake_case form.
  EXPECT_EQ(nlohmann::json::parse(bench.seen("/api/models/m-2/moderation").at(0).body),
            (nlohmann::json{{"action", "remove"}, {"reason", "other_violation"}}));
  MarketplaceStore::ModerationDecision release;
  release.action = "release";
  release.reportIDs = std::vector<std::string>{"r1"};
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.moderate("m-0", release, "tok", done); });
  EXPECT_EQ(store.successMessage(), "Action completed.");

  auto notDeleted = outcomeOf<bool>(bench, [&](auto done) { store.deleteModel("m-3", "", "tok", done); });
  EXPECT_EQ(clientFailure(notDeleted), ClientError::Kind::serverError) << "ok false is no success";
  // A refused deletion must leave the row in place, since the model still exists on the server.
  EXPECT_NE(store.modelWithID("m-3"), nullptr);
  auto deleted = outcomeOf<bool>(bench, [&](auto done) { store.deleteModel("m-0", "bye", "tok", done); });
  ASSERT_TRUE(std::holds_alternative<bool>(deleted));
  EXPECT_EQ(store.modelWithID("m-0"), nullptr);
  EXPECT_EQ(store.successMessage(), "The model was deleted.");

  const std::size_t pages = bench.seen("/api/models").size();
  // The space in the id has to be encoded in the path. The server records the decoded form, which
  // is why the last check looks for "u 9" as typed.
  auto blocked = outcomeOf<bool>(bench, [&](auto done) { store.setPublisherBlocked(true, "u 9", "tok", done); });
  EXPECT_EQ(std::get<bool>(blocked), true);
  // The pump stops as soon as the completion has run, so the list is seen here between being
  // cleared and being filled again. The wait that follows lets the reload arrive.
  EXPECT_TRUE(store.models().empty()) << "reset at once";
  ASSERT_TRUE(bench.ui.runUntil([&] { return !store.models().empty(); }));
  EXPECT_EQ(bench.seen("/api/models").size(), pages + 1);
  EXPECT_EQ(bench.seen("/api/users/u 9/personal-block").size(), 1U);
}

// Checks how upload states are asked for in batches of at most 80 ids, how shared ids are merged,
// and that a run overtaken by a change of owner leaves the records as they were.
TEST(MarketplaceStoreActionsTest, SyncsUploadStatesInBatches) {
  TestingSupport::ScratchFolder scratch{"market-sync"};
  SavedModelLibrary library{"u1", TestingSupport::syncOptions(scratch.path())};
  // 82 uploads on 81 marketplace ids (the last two share one), one of them published.
  for (int i = 0; i < 82; ++i) {
    const SavedModelRecord record = TestingSupport::saveNow(library, TestingSupport::sampleContent());
    char id[8];
    // The index is capped at 80, so records 80 and 81 both get r-80. The two-digit padding gives
    // every id the same length and makes text order equal to number order.
    std::snprintf(id, sizeof id, "r-%02d", std::min(i, 80));
    MarketplaceLinks(library).linkRemoteModel(record.id, id,
                            i == 5 ? SavedUploadStatus::published : SavedUploadStatus::underReview);
  }
  MarketplaceStoreBench bench;
  std::atomic<bool> switchOwner = false;
  std::string answer = "published";
  bench.route("GET", "/api/me/upload-statuses", [&](const httplib::Request& request,
                                                   httplib::Response& response) {
    nlohmann::json reply = nlohmann::json::object();
    // Each requested id gets the same answer and no other id appears in the reply, so a record can
    // change only if its id was really asked for.
    for (const auto& [key, value] : request.params) {
      if (key == "id") reply[value] = answer;
    }
    if (switchOwner) bench.ui.post()([&] { library.setActiveOwner("u2"); });
    answerJSON(response, 200, reply);
  });
  bench.server.start();
  MarketplaceStore::Services services = bench.services();
  services.library = &library;
  MarketplaceStore store(services);
  const auto sync = [&](bool pendingOnly) {
    return outcomeOf<bool>(bench, [&](auto done) { store.syncUploadStatuses("u1", "tok", pendingOnly, done); });
  };
  ASSERT_TRUE(std::holds_alternative<bool>(sync(false)));
  auto requests = bench.seen("/api/me/upload-statuses");
  // The numbers are chosen so that mistakes show. Leaving out the published record would give 80
  // ids and a single request; failing to merge the shared id would give 82 and put two in the
  // second request.
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].query.count("id"), 80U);
  EXPECT_EQ(requests[0].query.find("id")->second, "r-00");
  EXPECT_EQ(requests[1].query.count("id"), 1U);
  EXPECT_EQ(requests[1].query.find("id")->second, "r-80");
  for (const SavedModelRecord& record : library.downloads()) {
    EXPECT_EQ(record.uploadStatus, SavedUploadStatus::published);
  }
  // Nothing is open any more: the pending-only run asks for nothing.
  ASSERT_TRUE(std::holds_alternative<bool>(sync(true)));
  EXPECT_EQ(bench.seen("/api/me/upload-statuses").size(), 2U);

  // A switch of the owner during the run applies nothing of it.
  answer = "removed";
  // The server now answers removed for every id, so any state applied in spite of the switch would
  // show up in the loop below.
  switchOwner = true;
  const auto switched = sync(false);
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(switched));
  EXPECT_EQ(TestingSupport::errorKey(std::get<std::exception_ptr>(switched)), "error.cancelled");
  // The records to be checked are u1's, so the library has to return to that owner before they are
  // listed.
  library.setActiveOwner("u1");
  for (const SavedModelRecord& record : library.downloads()) {
    EXPECT_EQ(record.uploadStatus, SavedUploadStatus::published);
  }

  // One record alone, listed as it is: its model was held for review since. Only its id is asked
  // for, and only its state changes.
  switchOwner = false;
  answer = "underReview";
  const auto one = [&](const RecordID& record) {
    return outcomeOf<bool>(bench, [&](auto done) { store.syncUploadStatus("u1", "tok", record, done); });
  };
  // A copy rather than a reference, because the sync rewrites the library's records while the id
  // and remote id are needed afterwards. The optional remote id is set for every record linked
  // above.
  const SavedModelRecord held = library.downloads().at(3);
  const std::size_t asked = bench.seen("/api/me/upload-statuses").size();
  ASSERT_TRUE(std::holds_alternative<bool>(one(held.id)));
  requests = bench.seen("/api/me/upload-statuses");
  ASSERT_EQ(requests.size(), asked + 1);
  EXPECT_EQ(requests.back().query.count("id"), 1U);
  EXPECT_EQ(requests.back().query.find("id")->second, *held.remoteModelID);
  for (const SavedModelRecord& record : library.downloads()) {
    EXPECT_EQ(record.uploadStatus, record.id == held.id ? SavedUploadStatus::underReview
                                                        : SavedUploadStatus::published);
  }
  // A record that was never published asks for nothing.
  const SavedModelRecord local = TestingSupport::saveNow(library, TestingSupport::sampleContent());
  // With no marketplace id there is nothing to ask, and the call counts as a success rather than
  // an error. The request count stays where the previous run left it.
  ASSERT_TRUE(std::holds_alternative<bool>(one(local.id)));
  EXPECT_EQ(bench.seen("/api/me/upload-statuses").size(), asked + 1);
}

// Builds a real, decodable PNG of the given size in one flat value, so tests can choose dimensions
// that the store has to convert.
std::string pngImage(int width, int height) {
  Image image = Image::transparent(width, height);
  std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{160});
  return encodePNG(image);
}

// Follows one local model through a refused upload, a successful one and two edits, checking the
// bodies sent, the link to the library record, the listing and the cover cache.
TEST(MarketplaceStoreActionsTest, PublishesAndEditsModels) {
  TestingSupport::ScratchFolder scratch{"market-publish"};
  SavedModelLibrary library{"u1", TestingSupport::syncOptions(scratch.path())};
  const SavedModelRecord local = TestingSupport::saveNow(library, TestingSupport::sampleContent());
  MarketplaceStoreBench bench;
  std::string status = "quarantined";
  bench.route("POST", "/api/models", [&](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body);
    // The id is taken from the request, so the reply names the submission id that the client
    // chose. That same id is later expected as the record's remoteModelID.
    nlohmann::json model = minimalModelJSON(body["id"]);
    model["tags"] = body["tags"];
    model["moderationStatus"] = status;
    model["uploadUnderReview"] = true;
    answerJSON(response, 201, model);
  });
  bench.route("GET", "/api/models", [](const httplib::Request& request, httplib::Response& response) {
    answerJSON(response, 200, pageFrom(request, 2));
  });
  bench.route("PATCH", R"(/api/models/([^/]+))", [&](const httplib::Request& request,
                                                   httplib::Response& response) {
    nlohmann::json model = minimalModelJSON(request.matches[1]);
    model["title"] = "Renamed";
    // No route serves this URL. A cover read from it later can only succeed if the store already
    // put the bytes into its cache.
    model["previewImageURL"] = bench.server.origin() + "/api/covers/m-0.jpg";
    answerJSON(response, 200, model);
  });
  bench.server.start();
  MarketplaceStore::Services services = bench.services();
  services.library = &library;
  MarketplaceStore store(services);

  MarketplaceUploadDraft draft;
  draft.title = "Castle";
  // These three come out as castle and tower: blanks are trimmed, case is folded, the double is
  // dropped, and the order changes, since Tower was given first.
  draft.tags = {" Tower", "castle", "CASTLE"};
  draft.previewImageData = "no image";
  draft.archiveData = "archive";
  MeshData quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  draft.previewMeshData = MarketplaceFacePacket::encode(quad);
  const auto publish = [&](const MarketplaceUploadDraft& d) {
    return outcomeOf<MarketplaceModel>(bench, [&](auto done) {
      store.upload(d, "sub-1", local.id, "u1", "tok", {}, done);
    });
  };
  // A cover that is no image stops the upload before anything is sent, in the user's language.
  auto refused = publish(draft);
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(refused));
  try {
    std::rethrow_exception(std::get<std::exception_ptr>(refused));
  } catch (const ClientError& error) {
    EXPECT_EQ(error.description("en"), "The cover image could not be normalised to 512x512.");
  }
  // Uploading and listing share this path, so an empty record rules out both the upload itself and
  // a reload after the refusal.
  EXPECT_TRUE(bench.seen("/api/models").empty());
  MarketplaceUploadDraft oversized = draft;
  oversized.artifacts.push_back({MarketplaceArtifactKind::javaDatapack, "p.zip", "", "", ""});
  EXPECT_TRUE(std::holds_alternative<std::exception_ptr>(publish(oversized)));

  // The cover is twice as wide as it is high on purpose of the check below, which expects the sent
  // image to be 512 by 512 whatever the shape of the input.
  draft.previewImageData = pngImage(64, 32);
  auto published = publish(draft);
  ASSERT_TRUE(std::holds_alternative<MarketplaceModel>(published));
  // Holds the upload and the reload of the listing that follows it, as both use this path. The
  // upload comes first, so index 0 is the one with a JSON body.
  const auto posts = bench.seen("/api/models");
  const auto sent = nlohmann::json::parse(posts.at(0).body);
  EXPECT_EQ(sent["tags"], (nlohmann::json{"castle", "tower"}));
  const Image cover = decodeImage(*decodeBase64(sent["previewImageBase64"].get<std::string>()));
  EXPECT_EQ(std::pair(cover.width, cover.height), std::pair(512, 512));
  const SavedModelRecord* linked = nullptr;
  for (const SavedModelRecord& record : library.downloads()) {
    if (record.id == local.id) linked = &record;
  }
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->remoteModelID, "sub-1");
  // The reply is quarantined and flagged as under review, and the local record must say so instead
  // of counting as published.
  EXPECT_EQ(linked->uploadStatus, SavedUploadStatus::underReview);
  EXPECT_FALSE(store.successMessage()) << "quarantined: the screen shows its review notice";
  EXPECT_EQ(store.models().size(), 2U) << "the listing was loaded again";

  // An edit of the boost alone sends that key alone; a new cover goes into the cover cache.
  MarketplaceStore::ModelChanges boost;
  boost.boostDurationHours = 24;
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.update(store.models()[0], boost, "tok", done); });
  // Comparing the whole body proves that unset fields are left out, so an edit cannot overwrite
  // the title or tags with blanks.
  EXPECT_EQ(nlohmann::json::parse(bench.seen("/api/models/m-0").at(0).body),
            (nlohmann::json{{"boostDurationHours", 24}}));
  EXPECT_EQ(store.models()[0].title, "Renamed");
  EXPECT_EQ(store.successMessage(), "Your changes were saved.");
  MarketplaceStore::ModelChanges newCover;
  newCover.cover = pngImage(20, 20);
  // In the source this is a backslash followed by the letter n, not a line break. The blanks at
  // both ends are trimmed, while those two characters are sent unchanged.
  newCover.title = "  Keep \\n ";
  newCover.screeningPermitted = true;
  outcomeOf<MarketplaceModel>(bench, [&](auto done) { store.update(store.models()[0], newCover, "tok", done); });
  const auto edit = nlohmann::json::parse(bench.seen("/api/models/m-0").at(1).body);
  EXPECT_EQ(edit["title"].get<std::string>(), "Keep \\n") << "a typed backslash stays";
  EXPECT_EQ(edit["screeningNotice"], "openai-global-v2");
  const auto cached = store.covers()->loadData({bench.server.origin() + "/api/covers/m-0.jpg", "tok"});
  // The cache is compared with the bytes that were sent, not with the 20 by 20 original, so it
  // must hold the converted cover under the URL from the reply.
  EXPECT_EQ(cached->data(), *decodeBase64(edit["previewImageBase64"].get<std::string>()));
  EXPECT_TRUE(bench.seen("/api/covers/m-0.jpg").empty());
}

// Calls the local half of publishing directly, with no routes registered, to check what is kept
// when one of its steps fails after the server has accepted the model.
TEST(MarketplaceStoreActionsTest, AServerHeldModelIsLinkedEvenWhenItsCoverCannotBeSaved) {
  TestingSupport::ScratchFolder scratch{"market-local-steps"};
  SavedModelLibrary library{"u1", TestingSupport::syncOptions(scratch.path())};
  const SavedModelRecord local = TestingSupport::saveNow(library, TestingSupport::sampleContent());
  MarketplaceStoreBench bench;
  bench.server.start();
  MarketplaceStore::Services services = bench.services();
  services.library = &library;
  MarketplaceStore store(services);

  MarketplaceModel model;
  model.id = "m-7";
  model.moderationStatus = MarketplaceModerationStatus::listed;
  model.previewImageData = "no image";
  try {
    store.saveUploadLocally(model, local.id, "u1");
    ADD_FAILURE() << "the cover cannot be written";
  } catch (const MarketplaceStore::PublishedButNotSaved& unsaved) {
    // The link is made even though the cover fails. Without it the library would not know that
    // this record is already on the marketplace.
    EXPECT_TRUE(unsaved.linked());
    EXPECT_EQ(unsaved.model().id, "m-7");
    EXPECT_THROW(std::rethrow_exception(unsaved.cause()), Error);
  }
  // Still one record: the existing one was linked, and no second copy was saved beside it.
  ASSERT_EQ(library.downloads().size(), 1U);
  EXPECT_EQ(library.downloads()[0].remoteModelID, "m-7");
  EXPECT_EQ(library.downloads()[0].uploadStatus, SavedUploadStatus::published);
  // The model still has its unusable cover here, yet the result is a cancellation. A foreign owner
  // is thus reported as such and not as a model that was published but not saved.
  EXPECT_THROW(store.saveUploadLocally(model, local.id, "someone else"), CancellationError);
  // With no cover data there is no image to write, so the call succeeds. It also shows that
  // repeating the step on an already linked record does no harm.
  model.previewImageData.clear();
  EXPECT_NO_THROW(store.saveUploadLocally(model, local.id, "u1"));
}

}  // namespace
}  // namespace Tessaria
