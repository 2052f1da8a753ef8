// The upload screen's state over the program's real stores against the seeded stand-in over
// HTTPS: a saved model published with texts, tags and a captured cover; an upload cut midway and
// resumed; the review queue holding an upload; a repeated upload refused by the server's code;
// the saved model linked and the published model in the listing; the published model edited
// (title, tags added and removed, cover, an administrator's boost, the lock of a model in review).
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "account/session_store.hpp"
#include "library/library_test_support.hpp"
#include "library/saved_model_library.hpp"
#include "localization/localizer.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/upload_screen_services.hpp"
#include "marketplace_test_support.hpp"
#include "platform/image.hpp"
#include "support/post_queue.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_catalog.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

// Passes requests to the stand-in; cuts the connection of the next package upload when asked.
class CuttableTransport final : public HTTPTransport {
 public:
  explicit CuttableTransport(std::shared_ptr<HTTPTransport> inner) : inner_(std::move(inner)) {}
  HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override {
    // Method first, flag second: other requests leave the flag set, and exchange clears it with
    // the PUT it catches, so one package is cut and a repeat of it gets through. The error is
    // thrown before inner_ is called, so the server receives nothing of that package.
    if (request.method == "PUT" && cutNextPackage.exchange(false)) {
      throw HTTPError(HTTPError::Kind::cannotConnect, "connection cut");
    }
    return inner_->send(request, stop);
  }
  std::atomic<bool> cutNextPackage = false;

 private:
  std::shared_ptr<HTTPTransport> inner_;
};

std::string capturedCover(std::uint8_t grey = 180) {
  Image image = Image::transparent(96, 64);
  // The first pass writes the grey into all four bytes of a pixel, alpha included; the loop then
  // sets bytes 3, 7, 11 and so on to 255. With the default this gives (180, 180, 180, 255).
  // Another grey yields another PNG, by which the editor's test tells its new cover.
  std::fill(image.pixels.begin(), image.pixels.end(), grey);
  for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += 4) image.pixels[alpha] = 255;
  return encodePNG(image);
}

// Joins the real library, upload preparation and store with one posting queue, ui. Replies are
// posted there and run while a test waits in ui.runUntil, so a test that looks at a result without
// waiting may see the old state.
class UploadScreenEndToEndTest : public StandIn::MarketplaceStandIn {
 protected:
  void TearDown() override {
    // A reply still on its way when the test ends would keep its request's next step alive past
    // the leak check.
    EXPECT_TRUE(ui.runUntil([&] { return store->requestsInFlight() == 0; }, std::chrono::seconds(60)));
    MarketplaceStandIn::TearDown();
  }

  void SetUp() override {
    MarketplaceStandIn::SetUp();
    AppSessionUser user;
    user.email = "cleo@example.org";
    user.sessionToken = session(user.email);
    user.userID = userID(user.email);
    user.backendCanUpload = true;
    sessionStore.signIn(user);
    library = std::make_unique<SavedModelLibrary>(
        user.userID, TestingSupport::postedOptions(scratch.path(), ui.post()));
    uploads = std::make_unique<UploadPreparation>(*library, marketplaceUploadOptions(&TestingSupport::testCatalog()));
    transport = std::make_shared<CuttableTransport>(std::make_shared<CurlTransport>(
        CurlTransport::Options{.extraCAFile = StandIn::standInAuthority()}));
    MarketplaceStore::Services services;
    services.configuration = MarketplaceAPIConfiguration{};
    services.configuration->baseURL = server_->apiBaseURL();
    services.transport = transport;
    services.executor = ui.post();
    services.runner = &TestingSupport::testTaskRunner();
    // A plain pointer: the library has to outlive the store, which the order of the members below
    // ensures.
    services.library = library.get();
    services.languageCode = [] { return std::string("en"); };
    store = std::make_unique<MarketplaceStore>(services);
  }

  // Each call builds a new screen model over the same stores, as closing and opening the screen
  // would. The chosen record takes effect through applyInitialSelection, a step of its own after
  // construction.
  std::unique_ptr<UploadScreenModel> open(std::optional<RecordID> initial) {
    auto model = std::make_unique<UploadScreenModel>(
        uploadScreenServices({*library, *uploads, *store, sessionStore, nullptr,
                              [] { return std::string("en"); }, [this] { ++dismissed; }}),
        initial);
    model->applyInitialSelection();
    return model;
  }
  // The archive is derived from the block count and the name, so repeating the same pair is how a
  // test saves the same model twice.
  SavedModelRecord save(const std::string& name, std::int64_t blocks) {
    NewRecordContent content = TestingSupport::sampleContent(name);
    content.archiveData = TestingSupport::archiveBytes(blocks, name);
    return TestingSupport::saveNow(*library, content);
  }
  // Fills the form as a user does: texts, tags (one added and removed), a captured cover, the
  // consent; then publishes and waits for the upload to end.
  void publish(UploadScreenModel& model, const std::string& title) {
    // A failed ASSERT leaves this helper but not the test that called it, so callers look at
    // failure() or the saved record afterwards.
    model.setTitle(title);
    model.setDescription("  A tall tower. ");
    // Typed in a form that has to be tidied: "Tower" ends as "tower" and "stone " as "stone",
    // while "wrong" is taken away again, so two tags are published.
    for (const char* tag : {"Tower", "stone ", "wrong"}) {
      model.setTagInput(tag);
      model.addTypedTag();
    }
    model.removeTag("wrong");
    model.openSnapshotPicker();
    ASSERT_TRUE(ui.runUntil([&] { return model.showSnapshotPicker(); }, std::chrono::seconds(30)));
    ASSERT_FALSE(model.snapshotGrid()->blocks.empty());
    model.acceptCapturedCover(capturedCover());
    model.setLicenseConfirmed(true);
    // The sheet checks the chosen model on the task runner before it offers the upload.
    ASSERT_TRUE(ui.runUntil(
        [&] { return model.uploadCheck() != UploadScreenModel::UploadCheck::checking; },
        std::chrono::seconds(30)));
    ASSERT_TRUE(model.canUpload()) << model.errorLine().value_or("");
    model.upload();
    // upload() sets the state before it returns, so the wait below cannot end before the upload
    // has begun. It ends on success and failure alike.
    EXPECT_TRUE(model.isUploading());
    ASSERT_TRUE(ui.runUntil([&] { return !model.isUploading(); }, std::chrono::seconds(60)));
  }
  // Returns a reference into the library's list, so it shows the record as the library now holds
  // it. Keep a copy of anything needed after the library changes.
  const SavedModelRecord& recordOf(const RecordID& id) {
    for (const SavedModelRecord& record : library->downloads()) {
      if (record.id == id) return record;
    }
    throw std::runtime_error("no such record");
  }
  std::string failureText(const UploadScreenModel& model) {
    return model.failure() ? model.failure()->title + ": " + model.failure()->message : "";
  }

  // Members are destroyed in reverse order: the store goes first, then the transport, the
  // preparation and the library, before the queue and the folder they use.
  TestingSupport::ScratchFolder scratch{"upload-e2e"};
  TestingSupport::PostQueue ui;
  LocalSessionStore sessionStore;
  std::unique_ptr<SavedModelLibrary> library;
  std::unique_ptr<UploadPreparation> uploads;
  std::shared_ptr<CuttableTransport> transport;
  std::unique_ptr<MarketplaceStore> store;
  int dismissed = 0;
};

TEST_F(UploadScreenEndToEndTest, PublishesLinksAndListsTheModel) {
  const SavedModelRecord record = save("tower.obj", 5);
  auto model = open(record.id);
  ASSERT_EQ(model->selectedRecord()->id, record.id);
  publish(*model, "Tower of Cleo");
  ASSERT_FALSE(model->failure()) << failureText(*model);
  EXPECT_EQ(dismissed, 1) << "a published model closes the screen";
  const SavedModelRecord& linked = recordOf(record.id);
  ASSERT_TRUE(linked.remoteModelID);
  EXPECT_EQ(linked.uploadStatus, SavedUploadStatus::published);
  // The home grid finds it.
  bool listed = false;
  store->load("Tower of Cleo", {}, sessionStore.currentUser()->sessionToken, true, [&] { listed = true; });
  ASSERT_TRUE(ui.runUntil([&] { return listed; }, std::chrono::seconds(30)));
  const auto published = std::find_if(store->models().begin(), store->models().end(),
                                      [&](const MarketplaceModel& m) { return m.id == *linked.remoteModelID; });
  ASSERT_NE(published, store->models().end());
  EXPECT_EQ(published->title, "Tower of Cleo");
  EXPECT_EQ(published->description, "A tall tower.");
  EXPECT_EQ(published->tags, (std::vector<std::string>{"stone", "tower"}));

  // The same model saved again and uploaded under a new submission: the server's code says so.
  const SavedModelRecord copy = save("tower.obj", 5);
  auto again = open(copy.id);
  // The title differs from the first upload's, so the refusal rests on the model and not on its
  // name.
  publish(*again, "Tower again");
  ASSERT_TRUE(again->failure());
  EXPECT_EQ(again->failure()->message, localizedString("saved.upload.alreadyUploaded", {}, "en"));
  EXPECT_FALSE(recordOf(copy.id).remoteModelID);
}

TEST_F(UploadScreenEndToEndTest, ACutUploadResumesAndAHeldOneShowsTheReviewNotice) {
  const auto rule = StandIn::standInClient(*server_).Post(
      "/test/upload-review", nlohmann::json{{"reason", "image"}}.dump(), "application/json");
  ASSERT_TRUE(rule && rule->status == 200);
  const SavedModelRecord record = save("castle.stl", 7);
  auto model = open(record.id);
  // Set before the upload starts: the requests ahead of the first PUT go through, so the server
  // already knows the submission when the connection breaks.
  transport->cutNextPackage = true;
  publish(*model, "Castle");
  ASSERT_TRUE(model->failure());
  EXPECT_EQ(model->phase(), UploadPhase::failed);
  EXPECT_FALSE(recordOf(record.id).remoteModelID);
  model->dismissFailure();

  // The same submission again: the server holds it, the form shows it, the missing packages go.
  model->setLicenseConfirmed(true);
  // The second attempt uses the same screen model; title, tags and cover are not entered again, so
  // the checks below show that the texts and tags survived the cut.
  model->upload();
  ASSERT_TRUE(ui.runUntil([&] { return !model->isUploading(); }, std::chrono::seconds(60)));
  ASSERT_FALSE(model->failure()) << failureText(*model);
  ASSERT_TRUE(model->resumedSubmission());
  EXPECT_EQ(model->title(), "Castle");
  EXPECT_EQ(model->selectedTags(), (TagSelection{"stone", "tower"}));
  EXPECT_EQ(model->phase(), UploadPhase::awaitingReview);
  const auto notice = model->reviewNotice();
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "\u201C" "Castle" "\u201D is awaiting review");
  EXPECT_EQ(notice->message, localizedString("market.upload.notice.image", {}, "en") + "\n\n" +
                                 localizedString("market.upload.notice.next", {}, "en"));
  EXPECT_EQ(recordOf(record.id).uploadStatus, SavedUploadStatus::underReview);
  // Unlike a published model, a held one keeps the screen open; it closes once the notice has been
  // dismissed.
  EXPECT_EQ(dismissed, 0);
  model->closeReviewNotice();
  EXPECT_EQ(dismissed, 1);
}

class PublishedModelEditorEndToEndTest : public UploadScreenEndToEndTest {
 protected:
  // Publishes a saved model through the upload screen and returns the server's model.
  MarketplaceModel publishOne(const std::string& name, std::int64_t blocks, const std::string& title) {
    const SavedModelRecord record = save(name, blocks);
    auto model = open(record.id);
    publish(*model, title);
    EXPECT_FALSE(model->failure()) << failureText(*model);
    // A held upload is linked as well as a published one, so this serves the review test too.
    // Without a link there is no model to return, hence the exception.
    const auto id = recordOf(record.id).remoteModelID;
    if (!id) throw std::runtime_error("not linked");
    return fetch(*id, sessionStore.currentUser()->sessionToken);
  }
  MarketplaceModel fetch(const std::string& id, const std::string& token) {
    // Asks the server directly and blocks until the reply, past the store's loaded listing, so the
    // result is what the server has saved.
    return MarketplaceHTTPClient::makeModel(MarketplaceHTTPClient::MarketplaceModelDTO::fromJson(
        store->client()->fetchJSON("models/" + id, "GET", {}, token)));
  }
  std::unique_ptr<PublishedModelEditorModel> edit(const MarketplaceModel& model, bool admin,
                                                  const UserSessionStore& as) {
    // The editor reports a lock found while saving through lockDetected, so the fixture must
    // outlive it. The session store given here decides under whose session the changes are saved.
    return std::make_unique<PublishedModelEditorModel>(
        model, lockDetected, PublishedModelEditorModel::Options{false, admin, true},
        publishedModelEditorServices({*store, as, [] { return std::string("en"); },
                                      [this] { ++editorClosed; }, {}},
                                     model));
  }
  std::string coverBytes(const std::string& id) {
    auto reply = StandIn::standInClient(*server_).Get(("/api/covers/" + id + ".jpg").c_str());
    return reply && reply->status == 200 ? reply->body : std::string();
  }
  void saveAndWait(PublishedModelEditorModel& editor) {
    ASSERT_TRUE(editor.canSave());
    editor.saveChanges();
    ASSERT_TRUE(ui.runUntil([&] { return !editor.isSaving(); }, std::chrono::seconds(30)));
  }
  bool lockDetected = false;
  int editorClosed = 0;
};

TEST_F(PublishedModelEditorEndToEndTest, ChangesTitleTagsAndCoverAndBoostsForAdministrators) {
  const MarketplaceModel published = publishOne("lighthouse.obj", 9, "Lighthouse");
  const std::string token = sessionStore.currentUser()->sessionToken;
  const std::string coverBefore = coverBytes(published.id);
  ASSERT_FALSE(coverBefore.empty());
  auto editor = edit(published, false, sessionStore);
  EXPECT_FALSE(editor->isContentLocked());
  editor->setTitle("  Lighthouse East ");
  editor->setTagInput("sea");
  editor->addTypedTag();
  // The tags start as stone and tower; adding sea and dropping stone leaves sea and tower.
  editor->removeTag("stone");
  editor->acceptCapturedCover(capturedCover(60));
  editor->setCoverScreeningConfirmed(true);
  saveAndWait(*editor);
  ASSERT_FALSE(editor->saveError());
  EXPECT_EQ(editorClosed, 1);
  const MarketplaceModel edited = fetch(published.id, token);
  EXPECT_EQ(edited.title, "Lighthouse East");
  EXPECT_EQ(edited.tags, (std::vector<std::string>{"sea", "tower"}));
  const std::string coverAfter = coverBytes(published.id);
  // Compared inside EXPECT_TRUE so that a failure does not print both images' bytes.
  EXPECT_TRUE(coverAfter != coverBefore) << "a new cover";
  const auto linked = std::find_if(library->downloads().begin(), library->downloads().end(),
                                   [&](const SavedModelRecord& r) { return r.remoteModelID == published.id; });
  ASSERT_NE(linked, library->downloads().end());
  EXPECT_EQ(linked->title, "Lighthouse East") << "the saved model follows";

  // An administrator's boost for a day, then stopped.
  LocalSessionStore adminSession;
  // A second session store keeps the owner signed in beside the administrator: boosts go out under
  // this one, while the checks still fetch with the owner's token.
  AppSessionUser admin;
  admin.sessionToken = session("root@example.org", "admin");
  admin.userID = userID("root@example.org");
  adminSession.signIn(admin);
  auto boosting = edit(edited, true, adminSession);
  boosting->chooseBoost(24);
  saveAndWait(*boosting);
  ASSERT_FALSE(boosting->saveError());
  const MarketplaceModel boosted = fetch(published.id, token);
  ASSERT_TRUE(boosted.boostedUntil);
  // A boost of 24 hours must end more than 23 hours from now; the hour between leaves room for the
  // time the test itself takes.
  EXPECT_GT(*boosted.boostedUntil, SessionClock::now() + std::chrono::hours(23));
  auto stopping = edit(boosted, true, adminSession);
  EXPECT_TRUE(stopping->boostStatus().starts_with("Active until"));
  stopping->chooseBoost(0);
  saveAndWait(*stopping);
  EXPECT_FALSE(fetch(published.id, token).boostedUntil);
}

TEST_F(PublishedModelEditorEndToEndTest, AModelInReviewKeepsItsTextsButTakesTags) {
  const auto rule = StandIn::standInClient(*server_).Post(
      "/test/upload-review", nlohmann::json{{"reason", "text"}}.dump(), "application/json");
  ASSERT_TRUE(rule && rule->status == 200);
  const MarketplaceModel held = publishOne("keep.obj", 11, "Keep");
  ASSERT_EQ(held.moderationStatus, MarketplaceModerationStatus::quarantined);
  auto editor = edit(held, false, sessionStore);
  // The lock is known in one of two ways: from the model's rights when the editor is built, or
  // from the server's refusal of a text change. The refusal raises lockDetected and not a save
  // error, and either way the checks below expect a locked editor.
  if (!editor->isContentLocked()) {
    // The model's rights did not say: the server's refusal finds the lock.
    editor->setTitle("Renamed");
    saveAndWait(*editor);
    EXPECT_TRUE(lockDetected);
    EXPECT_FALSE(editor->saveError());
  }
  EXPECT_TRUE(editor->isContentLocked());
  editor->setTagInput("wall");
  editor->addTypedTag();
  // With the texts locked, the save still has to carry the tags; the title fetched afterwards is
  // the first one even if the renaming was tried.
  saveAndWait(*editor);
  ASSERT_FALSE(editor->saveError());
  const MarketplaceModel after = fetch(held.id, sessionStore.currentUser()->sessionToken);
  EXPECT_EQ(after.title, "Keep");
  EXPECT_EQ(after.tags, (std::vector<std::string>{"stone", "tower", "wall"}));
}

}  // namespace
}  // namespace Tessaria
