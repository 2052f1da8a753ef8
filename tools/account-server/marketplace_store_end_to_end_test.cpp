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
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "support/test_runner.hpp"
#include "marketplace_test_support.hpp"
#include "platform/files.hpp"
#include "platform/image.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

// Passes requests to the stand-in; cuts the connection of the next package upload when asked.
class CuttableTransport final : public HTTPTransport {
 public:
  explicit CuttableTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
  // The cut is thrown before the inner transport is reached, so the server never sees that PUT.
  // Every other request passes through unchanged, and a cut surfaces as the HTTPError a refused
  // connection would give.
  HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
    // The method is tested first, so a GET or POST leaves the flag set. The exchange reads and
    // clears it in one step, so a single PUT is cut even if several are sent at once, and the
    // retry goes through.
    if (request.method == "PUT" && cutNextPackage.exchange(false)) {
      throw HTTPError(HTTPError::Kind::cannotConnect, "connection cut");
    }
    return inner_->send(request, stop);
  }
  // Atomic because the test sets it from its own thread while a send may be running on a thread of
  // the task runner.
  std::atomic<bool> cutNextPackage = false;

 private:
  std::shared_ptr<HTTPTransport> inner_;
};

class MarketplaceStoreEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  // The base class must run first: it starts and seeds the server whose address is read below.
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    transport = std::make_shared<CuttableTransport>(std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()}));
    configuration.baseURL = server_->apiBaseURL();
  }

  // The library and the session store are passed as plain pointers and stay the caller's. Tests
  // declare them before the store, so they are destroyed after it. Left null, the store works
  // without a library or a signed-in user.
  std::unique_ptr<MarketplaceStore> makeStore(SavedModelLibrary* library = nullptr,
                                              UserSessionStore* session = nullptr) {
    MarketplaceStore::Services services;
    services.session = session;
    services.configuration = configuration;
    services.transport = transport;
    // Completions are posted to this queue and run while the test pumps it, which is why run and
    // value wait with runUntil instead of blocking.
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    services.library = library;
    services.languageCode = [] { return std::string("en"); };
    return std::make_unique<MarketplaceStore>(services);
  }

  // Starts an action that reports nothing but its end, and pumps the queue until then or for 60
  // seconds. ASSERT_TRUE leaves this helper and not the calling test, so callers check the store's
  // state themselves afterwards.
  template <class Start>
  void run(Start begin) {
    bool finished = false;
    begin([&finished] { finished = true; });
    ASSERT_TRUE(ui.runUntil([&] { return finished; }, std::chrono::seconds(60)));
  }

  // Turns a completion into a plain return value. The outcome stays empty until the completion
  // runs, then holds either the T or the exception. T cannot be deduced from a lambda, so callers
  // name it, as in value<bool>.
  template <class T>
  T value(const std::function<void(MarketplaceStore::Completion<T>)>& begin) {
    std::optional<std::variant<T, std::exception_ptr>> outcome;
    begin([&](std::variant<T, std::exception_ptr> result) { outcome = std::move(result); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    // EXPECT_TRUE records a timeout but goes on, so an empty outcome has to be stopped here before
    // it is dereferenced.
    if (!outcome) throw std::runtime_error("no outcome");
    // Rethrowing on the test's own thread keeps the exception's type, which lets failureOf pick
    // out client errors.
    if (auto* failure = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*failure);
    return std::get<T>(std::move(*outcome));
  }

  MarketplaceAPIConfiguration configuration;
  std::shared_ptr<CuttableTransport> transport;
  TestingSupport::PostQueue ui;
};

TEST_F(MarketplaceStoreEndToEndTest, ListsSearchesAndPages) {
  auto store = makeStore();
  run([&](auto done) { store->load("", {}, std::nullopt, false, done); });
  // The seed holds 40 models, so the first page brings 20 and leaves more to fetch.
  ASSERT_EQ(store->models().size(), 20U);
  EXPECT_TRUE(store->hasMorePages());
  EXPECT_FALSE(store->errorMessage());
  // The id of the last listed model tells the store that the end of the list was reached. The
  // second page is appended to the first: 20 + 20 = 40, after which no page remains.
  run([&](auto done) { store->loadNextPage(store->models().back().id, std::nullopt, done); });
  EXPECT_EQ(store->models().size(), static_cast<std::size_t>(kSeededModels));
  EXPECT_FALSE(store->hasMorePages());
  run([&](auto done) { store->loadTags(done); });
  EXPECT_FALSE(store->knownTags().empty());

  // Copied, because the search below replaces the list this title is read from.
  const std::string title = store->models()[7].title;
  run([&](auto done) { store->load(title, {}, std::nullopt, false, done); });
  ASSERT_FALSE(store->models().empty());
  // Looks for the title anywhere in the results, since generated shapes repeat and a search may
  // match further models.
  EXPECT_TRUE(std::any_of(store->models().begin(), store->models().end(),
                          [&](const MarketplaceModel& model) { return model.title == title; }));
}

TEST_F(MarketplaceStoreEndToEndTest, DownloadsLikesReportsAndServesCoversFromTheCache) {
  // The session comes first because it also records the account's id; userID would give an empty
  // string for an address without one.
  const std::string token = session("ada@example.org");
  TestingSupport::ScratchFolder scratch{"market-e2e"};
  SavedModelLibrary library{userID("ada@example.org"), TestingSupport::syncOptions(scratch.path())};
  auto store = makeStore(&library);
  run([&](auto done) { store->load("", {}, token, false, done); });
  ASSERT_FALSE(store->models().empty());
  // A copy of the model as first listed, kept because the like below changes the store's own
  // entry.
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
  // The reply's like count must also have reached the listed model, so the list shows the like
  // without being loaded again.
  EXPECT_EQ(store->modelWithID(first.id)->likeCount, liked.likeCount);
  const auto reported = value<MarketplaceHTTPClient::ReportResponse>([&](auto done) {
    // Reported by a second account, on a different model from the one liked. The text holds a
    // backslash followed by n, not a line break, so it also exercises escaping.
    store->report(store->models()[1].id, MarketplaceReportReason::spamOrMisleading, "a\\nb",
                  session("bob@example.org"), done);
  });
  EXPECT_TRUE(reported.ok);

  // The second load is fresh from the cache; once expired, the validator brings a 304.
  ASSERT_TRUE(first.previewImageURL);
  // The loader reads the time through a reference to this variable, so moving it forward ages the
  // cache without waiting.
  SessionTime clock = SessionClock::now();
  MarketplaceCoverLoader covers(TestingSupport::testTaskRunner(), transport, configuration,
                                [&clock] { return clock; });
  const auto loaded = covers.loadData({*first.previewImageURL, std::nullopt});
  // Compares the returned pointers, not the bytes: the same entry must come back while it is
  // fresh.
  EXPECT_EQ(covers.loadData({*first.previewImageURL, std::nullopt}), loaded);
  clock += std::chrono::hours(1);
  const auto revalidated = covers.loadData({*first.previewImageURL, std::nullopt});
  // A new entry replaces the expired one, yet its bytes are equal: a 304 carries no body, so the
  // data has to come from the old entry, with a later expiry.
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
  // The draft borrows the archive of a seeded model, so the server receives one it can read.
  const std::string archive = store->client()->downloadArchive(store->models()[0].id, token);

  MarketplaceUploadDraft draft;
  draft.title = "Tower";
  draft.description = "A tall tower.";
  // The capital letter, the leading space and the order are deliberate: the published tags are
  // expected as stone, tower.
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
  // Six indices make two triangles, 0-1-2 and 0-2-3, which share the diagonal and cover the square
  // of four corners.
  quad.submeshes = {{MaterialKey::parse("minecraft:stone"), {0, 1, 2, 0, 2, 3}}};
  draft.previewMeshData = MarketplaceFacePacket::encode(quad);
  draft.artifacts = {{MarketplaceArtifactKind::javaDatapack, "tower.zip",
                      StandIn::packageZip(64, 'j'), "Java 26.3 (data pack 121.0)",
                      "tessaria-packages-v3-bedrock-states"},
                     {MarketplaceArtifactKind::bedrockMcPack, "tower.mcpack",
                      StandIn::packageZip(64, 'b'), "Bedrock 1.26.50+",
                      "tessaria-packages-v3-bedrock-states"}};
  draft.totalBlocks = 10;
  draft.licenseConfirmed = true;

  // Both attempts use the same submission id and the same draft. The id is what lets the server
  // connect the second attempt with what it kept from the first; a new id would start a separate
  // submission.
  const auto publish = [&](std::function<void(const MarketplaceModel&)> onResume) {
    std::optional<std::variant<MarketplaceModel, std::exception_ptr>> outcome;
    store->upload(draft, "5f0c8a2e-0000-4000-8000-000000000001", std::nullopt, "cleo", token,
                  std::move(onResume), [&](auto result) { outcome = std::move(result); });
    EXPECT_TRUE(ui.runUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    return *outcome;
  };
  // Armed just before the first attempt, so the submission itself reaches the server and the first
  // package sent by PUT is lost.
  transport->cutNextPackage = true;
  const auto cut = publish({});
  ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(cut));
  // The failure keeps its transport type, HTTPError, and is not turned into a client error.
  EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(cut)), HTTPError);

  std::optional<MarketplaceModel> resumed;
  const auto again = publish([&](const MarketplaceModel& model) { resumed = model; });
  // The message after the assertion is built only if it fails, that is, when the outcome holds an
  // exception, so taking the exception out there is valid. A client error gives its own
  // description, any other its what().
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
  // Pumps the queue a little longer, so that a resume callback still waiting there is delivered
  // before the check.
  ui.runFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(resumed) << "the server held the submission";
  EXPECT_EQ(resumed->title, "Tower");
  const MarketplaceModel& published = std::get<MarketplaceModel>(again);
  EXPECT_EQ(published.tags, (std::vector<std::string>{"stone", "tower"}));
}

// The error a store action ended with.
template <class T>
MarketplaceHTTPClient::ClientError failureOf(const std::function<T()>& work) {
  // Catches client errors alone. Any other exception, such as a transport failure or a timeout
  // from value, passes through and fails the test under its own name.
  try {
    work();
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error;
  }
  // Success is the unexpected case here. The failure is recorded without stopping, and a
  // placeholder error is returned so that callers can still query a kind or status.
  ADD_FAILURE() << "no client error";
  return MarketplaceHTTPClient::ClientError(MarketplaceHTTPClient::ClientError::Kind::invalidResponse);
}

TEST_F(MarketplaceStoreEndToEndTest, ShowsProfilesAndAdministersUsers) {
  using Client = MarketplaceHTTPClient;
  const std::string admin = session("admin@example.com", "admin");
  const std::string viewer = session("viewer@example.com");
  // Called for its side effect: it records the id of the seeded publisher, which the next line
  // looks up. The token is not needed.
  session("ada@publishers.invalid");
  const std::string ada = userID("ada@publishers.invalid");
  auto store = makeStore();

  const auto payload = value<Client::UserModelsPayload>(
      [&](auto done) { store->userModels(ada, 0, 21, viewer, done); });
  EXPECT_EQ(payload.profile.displayName, "Ada Builder");
  EXPECT_EQ(payload.profile.viewerHasBlockedPublisher, false);
  EXPECT_FALSE(payload.profile.email) << "not for other members";
  // A quarter of the 40 seeded models belong to this publisher, so 10 are expected, and all of
  // them arrive on the one page.
  EXPECT_EQ(payload.page.total, kSeededModels / 4);
  EXPECT_EQ(payload.page.items.size(), static_cast<std::size_t>(kSeededModels / 4));

  // The value returned is the new state, not success: true after blocking, and false after the
  // unblocking further down.
  EXPECT_TRUE(value<bool>([&](auto done) { store->setPublisherBlocked(true, ada, viewer, done); }));
  const auto blocked = value<BlockedPublisherPage>(
      [&](auto done) { store->blockedPublishers(std::nullopt, viewer, done); });
  ASSERT_EQ(blocked.items.size(), 1U);
  EXPECT_EQ(blocked.items[0].id, ada);
  // While the block stands, the same request that worked above must fail with its own kind, so
  // callers can tell it from other refusals.
  EXPECT_EQ(failureOf<Client::UserModelsPayload>([&] {
              return value<Client::UserModelsPayload>(
                  [&](auto done) { store->userModels(ada, 0, 21, viewer, done); });
            }).kind(),
            Client::ClientError::Kind::publisherBlocked);
  EXPECT_FALSE(value<bool>([&](auto done) { store->setPublisherBlocked(false, ada, viewer, done); }));

  // An identifier stays one segment: this asks for a user of that odd name, not the admin path.
  const auto odd = failureOf<MarketplaceUserProfile>([&] {
    // Sent with the administrator's token on purpose: if the dots were resolved as a path, the
    // request would be permitted and succeed. A 404 shows that the identifier stayed escaped.
    return value<MarketplaceUserProfile>(
        [&](auto done) { store->userProfile("x/../admin/users", admin, done); });
  });
  EXPECT_EQ(odd.httpStatus(), 404);

  // Members are refused the administrators' requests, with the server's short text.
  const auto refused = failureOf<Client::UserSearchPage>([&] {
    return value<Client::UserSearchPage>(
        [&](auto done) { store->searchUsers("", std::nullopt, 10, viewer, done); });
  });
  EXPECT_EQ(refused.httpStatus(), 403);
  EXPECT_FALSE(refused.description("en").empty());

  const auto first = value<Client::UserSearchPage>(
      [&](auto done) { store->searchUsers("", std::nullopt, 2, admin, done); });
  ASSERT_EQ(first.items.size(), 2U);
  EXPECT_TRUE(first.hasMore);
  // A query of spaces counts as empty, so the cursor from the empty query still fits. The two
  // pages together must add up to the total, with nothing lost or repeated in number.
  const auto rest = value<Client::UserSearchPage>(
      [&](auto done) { store->searchUsers("  ", first.nextCursor, 100, admin, done); });
  EXPECT_EQ(static_cast<std::int64_t>(first.items.size() + rest.items.size()), first.total);
  // Spaces around the query are dropped, and a part of the address is enough to find the account.
  const auto found = value<Client::UserSearchPage>(
      [&](auto done) { store->searchUsers(" ada@publishers ", std::nullopt, 10, admin, done); });
  ASSERT_EQ(found.items.size(), 1U);
  EXPECT_EQ(found.items[0].authProvider, AuthProvider::email);
  const MarketplaceUserProfile opened = MarketplaceUserProfile::fromSearchResult(found.items[0]);
  EXPECT_EQ(opened.id, ada);

  // Suspending carries a reason and sets an end date; lifting it passes no reason and clears the
  // date again.
  const auto suspended = value<MarketplaceUserProfile>(
      [&](auto done) { store->updateUserAdmin(ada, true, std::string("Spam"), admin, done); });
  EXPECT_TRUE(suspended.uploadSuspendedUntil);
  const auto restored = value<MarketplaceUserProfile>(
      [&](auto done) { store->updateUserAdmin(ada, false, std::nullopt, admin, done); });
  EXPECT_FALSE(restored.uploadSuspendedUntil);
  EXPECT_EQ(value<MarketplaceUserProfile>([&](auto done) {
              store->updateUserRole(ada, AppUserRole::guest, admin, done);
            }).role,
            AppUserRole::guest);

  const auto statistics =
      value<MarketplaceAdminStatistics>([&](auto done) { store->adminStatistics(admin, done); });
  // Exact, because this test publishes nothing. The users are given a lower bound instead, as
  // seeded accounts count beside those made here.
  EXPECT_EQ(statistics.totals.uploads, kSeededModels);
  EXPECT_GE(statistics.totals.users, 4);
  EXPECT_FALSE(statistics.topModels.downloaded.empty());
  EXPECT_EQ(statistics.moderation.legalReviewReports, 1);
}

TEST_F(MarketplaceStoreEndToEndTest, SuspendsAnAccountWhoseNextRequestSignsItOut) {
  using Client = MarketplaceHTTPClient;
  const std::string admin = session("admin@example.com", "admin");
  const std::string member = session("member@example.com");
  AppSessionUser user;
  user.userID = userID("member@example.com");
  user.sessionToken = member;
  // Holds the member as the signed-in user, with the same token the server will later refuse. The
  // store gets it so that it can end that session.
  LocalSessionStore signedIn(user);
  auto store = makeStore(nullptr, &signedIn);

  // The braces leave the reason empty, so the server refuses and the account stays unrestricted
  // for the valid attempt below.
  EXPECT_EQ(failureOf<Client::UserAdminActionResponse>([&] {
              return value<Client::UserAdminActionResponse>([&](auto done) {
                store->userAdminAction(user.userID, {"account_suspend", {}, {}, false}, admin, done);
              });
            }).httpStatus(),
            400)
      << "a reason is required";
  const auto reply = value<Client::UserAdminActionResponse>([&](auto done) {
    store->userAdminAction(user.userID, {"account_suspend", {}, "Fraud", true}, admin, done);
  });
  EXPECT_EQ(reply.ok, true);
  ASSERT_TRUE(reply.profile && reply.profile->accountRestriction);
  EXPECT_EQ(reply.profile->accountRestriction->reason, "Fraud");
  EXPECT_TRUE(signedIn.currentUser()) << "the administrator's request is not the member's";

  // The first request with the member's own token after the suspension. It must come after the
  // check above, since it is what ends the local session.
  const auto gone = failureOf<MarketplaceUserProfile>([&] {
    return value<MarketplaceUserProfile>(
        [&](auto done) { store->userProfile(user.userID, member, done); });
  });
  EXPECT_EQ(gone.httpStatus(), 401);
  EXPECT_FALSE(signedIn.currentUser()) << "a 401 for the user's own token signs out";
}

TEST_F(MarketplaceStoreEndToEndTest, WorksThroughTheSupportDesk) {
  using Client = MarketplaceHTTPClient;
  const std::string admin = session("admin@example.com", "admin");
  auto store = makeStore();
  // Filed directly at the server, as if mail had arrived, and gives the new request's id. The text
  // contains a backslash and an n, which must come back unchanged instead of as a line break.
  const auto mailed = server_->fileSupportMail("ada@publishers.invalid", "Withdrawal",
                                               "C:\\new folder\\n stays as typed");
  ASSERT_TRUE(mailed);

  const auto active = value<MarketplaceSupportRequestPage>(
      [&](auto done) { store->supportRequests("", "active", std::nullopt, 2, admin, done); });
  // Three active requests at two to a page: the first page holds 2 and the cursor leads to the
  // last 1.
  EXPECT_EQ(active.total, 3);
  ASSERT_EQ(active.items.size(), 2U);
  EXPECT_TRUE(active.hasMore);
  const auto next = value<MarketplaceSupportRequestPage>(
      [&](auto done) { store->supportRequests("", "active", active.nextCursor, 2, admin, done); });
  EXPECT_EQ(next.items.size(), 1U);
  EXPECT_FALSE(next.hasMore);

  const auto request = value<MarketplaceSupportRequest>(
      [&](auto done) { store->supportRequest(*mailed, admin, done); });
  EXPECT_EQ(request.message, "C:\\new folder\\n stays as typed");
  EXPECT_EQ(request.origin, "email");
  ASSERT_EQ(request.events.size(), 1U);
  EXPECT_EQ(request.events[0].action, "direct_email_received");
  EXPECT_EQ(request.events[0].details.at("from"), "ada@publishers.invalid");
  // The sender's address belongs to a seeded account, so the request carries a snapshot of it; its
  // user id is needed for the verification step below.
  ASSERT_TRUE(request.accountSnapshot);
  EXPECT_EQ(request.accountSnapshot->email, "ada@publishers.invalid");

  const auto replied = value<Client::SupportRequestResponse>(
      [&](auto done) { store->supportReply(*mailed, "Re: Withdrawal", "Received.", admin, done); });
  ASSERT_TRUE(replied.request);
  // An administrator's reply moves the request from active to waiting_user, where the filter below
  // finds it alone.
  EXPECT_EQ(replied.request->status, "waiting_user");
  EXPECT_EQ(replied.request->messages.back().direction, "admin");
  EXPECT_TRUE(replied.request->lastAdminReplyAt);
  const auto waiting = value<MarketplaceSupportRequestPage>(
      [&](auto done) { store->supportRequests("", "waiting_user", std::nullopt, 10, admin, done); });
  EXPECT_EQ(waiting.total, 1);

  // The declaration is the mailed message itself; the account named is the requester's own, so
  // its verification counts at once; an approved withdrawal waits for its export.
  ASSERT_TRUE(request.accountSnapshot->userID);
  // The order matters: the withdrawal is registered, then its account verified, then approved. The
  // note means something different in each step: which message is the declaration, the user id,
  // and a remark.
  const std::pair<const char*, std::string> steps[] = {
      {"register_email_withdrawal", "original"},
      {"verify_withdrawal_account", *request.accountSnapshot->userID},
      {"approve_withdrawal", "Checked"}};
  for (const auto& [action, note] : steps) {
    // A refused step throws from value and ends the test, so a later step never runs on a request
    // in the wrong state.
    const auto step = value<Client::SupportRequestResponse>([&](auto done) {
      store->supportAction(*mailed, {action, {}, {}, note}, admin, done);
    });
    ASSERT_TRUE(step.request) << action;
  }
  // Read afresh from the server rather than from the last reply. The request is done and resolved
  // while the withdrawal itself is still queued.
  const auto approved = value<MarketplaceSupportRequest>(
      [&](auto done) { store->supportRequest(*mailed, admin, done); });
  EXPECT_EQ(approved.withdrawalState, "queued");
  EXPECT_TRUE(approved.withdrawalVerified);
  EXPECT_EQ(approved.status, "done");
  EXPECT_TRUE(approved.resolvedAt);
  // An action name the server does not know is answered with 400.
  EXPECT_EQ(failureOf<Client::SupportRequestResponse>([&] {
              return value<Client::SupportRequestResponse>([&](auto done) {
                store->supportAction(*mailed, {"explode", {}, {}, {}}, admin, done);
              });
            }).httpStatus(),
            400);

  EXPECT_TRUE(value<bool>([&](auto done) {
    store->setSupportSenderBlocked("noise@example.org", true, "Bulk", *mailed, admin, done);
  }));
  const auto senders = value<MarketplaceSupportSenderPage>(
      [&](auto done) { store->supportSenders("noise", std::nullopt, admin, done); });
  ASSERT_EQ(senders.items.size(), 1U);
  EXPECT_TRUE(senders.items[0].blocked);
  EXPECT_EQ(senders.items[0].source, "admin");
  // With the sender blocked, filing gives no id, so no request is created.
  EXPECT_FALSE(server_->fileSupportMail("noise@example.org", "Hi", "Again")) << "refused";
  const auto all = value<MarketplaceSupportSenderPage>(
      [&](auto done) { store->supportSenders("", std::nullopt, admin, done); });
  EXPECT_EQ(all.items.size(), 2U) << "with the seed's legacy entry";
}

}  // namespace
}  // namespace Tessaria
