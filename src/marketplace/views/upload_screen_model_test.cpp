/*
 * Pins what the upload screen decides, first its rules as plain functions, then the model over
 * fake services. Those services read the fixture's members when they are called, so a test can
 * change the account or the library under a living model. Grid loads, payloads and uploads store
 * their completion and finish when the test calls it, which lets a test put an event in between. A
 * publishing test runs fill, upload, payloadDone, uploadDone in that order, since the model hands
 * over a completion only when it reaches that service.
 */
#include "marketplace/views/upload_screen_model.hpp"

#include <gtest/gtest.h>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;
using ClientError = MarketplaceHTTPClient::ClientError;
using Violation = MarketplaceUploadLimits::Violation;

// Expected texts are looked up by key, so a reworded translation does not break a test while a
// wrong key still does. The arguments fill the placeholders of the text.
std::string en(std::string_view key, std::vector<FormatArgument> arguments = {}) {
  return localizedString(key, arguments, "en");
}

TEST(UploadScreenRules, TheGateNeedsTheUploadRightAndNoRunningSuspension) {
  // One instant serves the setup and the calls, so the suspensions stay an hour ahead and a minute
  // behind however slowly the test runs.
  const SessionTime now = SessionClock::now();
  AppSessionUser member;
  member.backendCanUpload = true;
  AppSessionUser refused = member;
  refused.backendCanUpload = false;
  // Guest and admin both derive from the refused user, so only the role differs. It opens the gate
  // for neither; it changes just the guest's explanation, which asks for signing in instead of
  // naming the missing right.
  AppSessionUser guest = refused;
  guest.role = AppUserRole::guest;
  AppSessionUser admin = refused;
  admin.role = AppUserRole::admin;
  AppSessionUser suspended = member;
  suspended.uploadSuspendedUntil = now + 1h;
  AppSessionUser ended = member;
  ended.uploadSuspendedUntil = now - 1min;
  // The gate texts are asked for in the open cases too. There they give the permission wording,
  // which is also what a suspension that has ended falls back to.
  struct Case {
    const char* what;
    std::optional<AppSessionUser> user;
    bool allowed;
    std::string titleKey;
    std::string descriptionKey;
  } const cases[] = {
      {"signed out", std::nullopt, false, "market.auth.required", "market.auth.uploadSignInDescription"},
      {"no right", refused, false, "market.auth.permissionRequired", "market.auth.uploadPermissionDescription"},
      {"guest", guest, false, "market.auth.permissionRequired", "market.auth.uploadSignInDescription"},
      {"admin without the right", admin, false, "market.auth.permissionRequired",
       "market.auth.uploadPermissionDescription"},
      {"suspended", suspended, false, "market.auth.uploadSuspendedTitle", ""},
      {"suspension ended", ended, true, "market.auth.permissionRequired",
       "market.auth.uploadPermissionDescription"},
      {"member", member, true, "market.auth.permissionRequired", "market.auth.uploadPermissionDescription"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accountAllowsUpload(c.user, now), c.allowed) << c.what;
    EXPECT_EQ(uploadGateTitle(c.user, now, "en"), en(c.titleKey)) << c.what;
    // An empty key marks the suspended case, whose description contains a date and so has no fixed
    // text to compare with. It is examined after the loop.
    if (!c.descriptionKey.empty()) {
      EXPECT_EQ(uploadGateDescription(c.user, now, "en"), en(c.descriptionKey)) << c.what;
    }
  }
  // German shows that the language code reaches the text. The second expectation makes sure the
  // date replaced its placeholder, as a forgotten argument would leave the raw mark on the screen.
  const std::string text = uploadGateDescription(suspended, now, "de");
  EXPECT_NE(text.find("gesperrt"), std::string::npos);
  EXPECT_EQ(text.find("%@"), std::string::npos);
}

TEST(UploadScreenRules, InputKindFollowsTheLowerCasedExtension) {
  // Only what follows the last dot of the file name itself counts: "x.tar.vox" is vox, while
  // "dir.obj/model" has its dot in the directory and stays unknown. A name that merely starts with
  // a dot, such as ".stl", has no extension, and neither has "x." with nothing after the dot.
  const std::pair<const char*, ModelInputKind> cases[] = {
      {"Castle.GLTF", ModelInputKind::glb},  {"a.usdz", ModelInputKind::usd},
      {"Castle", ModelInputKind::unknown},   {".stl", ModelInputKind::unknown},
      {"x.3ds", ModelInputKind::threeDS},    {"x.FMX", ModelInputKind::fbx},
      {"x.nbt", ModelInputKind::javaStructure}, {"x.mcstructure", ModelInputKind::bedrockStructure},
      {"dir.obj/model", ModelInputKind::unknown}, {"x.ai", ModelInputKind::unknown},
      {"x.tar.vox", ModelInputKind::vox},    {"x.", ModelInputKind::unknown},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(inputKindForFilename(name), kind) << name;
}

TEST(UploadScreenRules, CoverSideAndColumnsFollowTheWidth) {
  // With two columns the sides fit 40 percent of the width, capped at 420: 1000 gives 400, 920
  // gives 368, and 1200 would give 480 but stops at 420. With one column 800 and 919 both give 300
  // and the narrow 250 gives 120. The pair 919 and 920 fixes the switch, with 920 already in two
  // columns.
  const std::tuple<double, bool, double> cases[] = {
      {1000, true, 400}, {1200, true, 420}, {800, false, 300}, {250, false, 120}, {919, false, 300},
      {920, true, 368},
  };
  for (const auto& [width, columns, side] : cases) {
    EXPECT_EQ(uploadUsesColumns(width), columns) << width;
    // The side may come from a multiplication, so the comparison allows the last bits of a double
    // to differ.
    EXPECT_DOUBLE_EQ(uploadCoverSide(width), side) << width;
  }
}

TEST(UploadScreenRules, TheReviewNoticeNamesTheScreeningReason) {
  // Reasons match exactly. "Image" with a capital, an empty string and the unlisted "manual" are
  // treated like no reason at all, so a new server reason leaves the reason line out and never
  // shows as a raw word.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"image", "market.upload.notice.image"},
      {"text", "market.upload.notice.text"},
      {"monthly_limit", "market.upload.notice.limit"},
      {"service_unavailable", "market.upload.notice.incomplete"},
      {"inconclusive", "market.upload.notice.incomplete"},
      {"invalid_image", "market.upload.notice.incomplete"},
      {"missing_images", "market.upload.notice.incomplete"},
      {std::nullopt, std::nullopt}, {"", std::nullopt}, {"Image", std::nullopt}, {"manual", std::nullopt},
  };
  MarketplaceModel model;
  model.title = "Castle";
  for (const auto& [reason, key] : cases) {
    model.uploadReviewReason = reason;
    const ReviewNoticeText notice = reviewNoticeText(model, "en");
    EXPECT_EQ(notice.title, "\u201CCastle\u201D is awaiting review");
    // Without a reason line the message is the next steps alone, with no empty line in front. The
    // separator belongs to the reason and must go with it.
    EXPECT_EQ(notice.message, key ? en(*key) + "\n\n" + en("market.upload.notice.next")
                                  : en("market.upload.notice.next"))
        << reason.value_or("none");
  }
}

TEST(UploadScreenRules, FailuresAreToldAsWhatTheyAre) {
  const auto text = [](std::exception_ptr failure) { return uploadFailureText(failure, "en"); };
  // This failure and the next share the kind and the status 409. Only the code attached here turns
  // the message into the app's own wording; the server's "Schon da." must not show.
  const UploadFailureText duplicate = text(std::make_exception_ptr(ClientError(
      ClientError::Kind::serverError, "Schon da.", 409, std::string(alreadyUploadedCode))));
  EXPECT_EQ(duplicate.title, en("market.upload.failed"));
  EXPECT_EQ(duplicate.message, en("saved.upload.alreadyUploaded"));
  // The words alone are the server's text, not a code.
  const UploadFailureText worded = text(std::make_exception_ptr(
      ClientError(ClientError::Kind::serverError, "It has ALREADY BEEN UPLOADED.", 409)));
  EXPECT_EQ(worded.message, "It has ALREADY BEEN UPLOADED.");
  EXPECT_EQ(text(std::make_exception_ptr(Violation(Violation::Kind::artifact))).message,
            Violation(Violation::Kind::artifact).description("en"));
  EXPECT_EQ(text(std::make_exception_ptr(ClientError(ClientError::Kind::missingSession))).message,
            "Please sign in first.");

  MarketplaceModel model;
  model.id = "m1";
  // The cause is wrapped inside the store's error, and its own description becomes the argument of
  // the outer message. The user thus reads both that the model is published and which local step
  // failed.
  const auto cause = std::make_exception_ptr(Error("saved.previewFailed"));
  // The flag tells which local step failed: false gives the message about the link, true further
  // down the one about the cover.
  const UploadFailureText unlinked =
      text(std::make_exception_ptr(MarketplaceStore::PublishedButNotSaved(model, false, cause)));
  EXPECT_TRUE(unlinked.publishedAlready);
  EXPECT_EQ(unlinked.title, en("market.upload.publishedNotSaved"));
  // Guards against both keys resolving to the same words. A title saying the upload failed would
  // invite a second upload of a model the server already holds.
  EXPECT_NE(unlinked.title, en("market.upload.failed"));
  EXPECT_EQ(unlinked.message, en("market.upload.linkNotSaved", {en("saved.previewFailed")}));
  const UploadFailureText uncovered =
      text(std::make_exception_ptr(MarketplaceStore::PublishedButNotSaved(model, true, cause)));
  EXPECT_EQ(uncovered.message, en("market.upload.coverNotSaved", {en("saved.previewFailed")}));
}

TEST(UploadScreenRules, TheDraftCarriesTrimmedTextsNormalisedTagsAndTheOneConsent) {
  SavedModelRecord record;
  // The subtitle is set so that the blank description below proves it is not used as a substitute.
  record.subtitle = "sub";
  // A record that came from the marketplace goes out as a conversion, whereas the AI download
  // further down keeps its own source.
  record.source = SavedModelSource::marketplace;
  // The record has no input kind set here, so the kind comes from this name, upper case included.
  // Once stl is set on the record below, it wins although the name still ends in OBJ.
  record.sourceFilename = "Tower.OBJ";
  record.totalBlocks = 7;
  record.usedSetblockCommands = 3;
  UploadPayload payload;
  payload.archiveData = "archive";
  payload.artifacts.push_back({ModelExportService::MarketplaceArtifactKind::bedrockServerPack, "s.zip",
                               "PK", "1.26", "gen"});
  payload.viewImages.push_back({"front", "jpeg", {}});
  payload.viewImages.back().creation.zFar = 9;
  // The payload is passed as a copy, which is why the second draft can be made from it again.
  const MarketplaceUploadDraft draft = uploadDraft(
      record, {"  Tower \n", " \t ", {"Stone", "stone ", "Tall"}, "cover", true}, payload);
  EXPECT_EQ(draft.title, "Tower");
  EXPECT_EQ(draft.description, "");
  // Tags are trimmed and lower-cased before duplicates are dropped, so "Stone" and "stone " become
  // one entry. The order of first appearance stays.
  EXPECT_EQ(draft.tags, (std::vector<std::string>{"stone", "tall"}));
  EXPECT_EQ(draft.sourceKind, SavedModelSource::conversion);
  EXPECT_EQ(draft.inputKind, ModelInputKind::obj);
  // The one tick on the form sets both the licence and the permission to screen. The second draft
  // shows that without it neither is set.
  EXPECT_TRUE(draft.licenseConfirmed && draft.screeningPermitted);
  ASSERT_EQ(draft.artifacts.size(), 1U);
  EXPECT_EQ(draft.artifacts[0].kind, MarketplaceArtifactKind::bedrockServerPack);
  ASSERT_EQ(draft.viewImages.size(), 1U);
  EXPECT_EQ(draft.viewImages[0].creation->zFar, 9);
  EXPECT_EQ(draft.totalBlocks, 7);
  EXPECT_EQ(draft.usedSetblockCommands, 3);
  record.source = SavedModelSource::downloadAI;
  record.inputKind = ModelInputKind::stl;
  const MarketplaceUploadDraft ai = uploadDraft(record, {"T", "", {}, "c", false}, payload);
  EXPECT_EQ(ai.sourceKind, SavedModelSource::downloadAI);
  EXPECT_EQ(ai.inputKind, ModelInputKind::stl);
  EXPECT_FALSE(ai.licenseConfirmed || ai.screeningPermitted);
}

// The screen's state over fake stores; asynchronous services complete when the test says so.
class UploadScreenModelTest : public ::testing::Test {
 protected:
  // A larger age means an older record: age 10 is created at second 990, age 1 at second 999. A
  // remote id marks the record as uploaded already, which locks it for the chooser.
  SavedModelRecord makeRecord(const char* title, SavedModelSource source, int age,
                              std::optional<std::string> remote = std::nullopt) {
    SavedModelRecord record;
    record.id = RecordID::random();
    record.title = title;
    record.source = source;
    record.createdAt = DateSeconds(std::chrono::seconds(1000 - age));
    record.remoteModelID = std::move(remote);
    return record;
  }
  void setRecords(std::vector<SavedModelRecord> records) {
    downloads = std::move(records);
    // Tests call this again with other records, so the lists and the map start empty; otherwise
    // records of the earlier call would still be offered.
    candidates = {};
    // Sorting works on a copy because the full list keeps the library's order while the candidates
    // run from newest to oldest. The sort is stable, so records of the same second keep their
    // library order.
    std::vector<SavedModelRecord> sorted = downloads;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      return a.createdAt > b.createdAt;
    });
    for (const auto& record : sorted) {
      // Shared records stay in the full list but are left out of the candidates altogether, not
      // even shown as unavailable.
      if (record.source == SavedModelSource::shared) continue;
      (record.isUploadCandidate() ? candidates.ready : candidates.unavailable).push_back(record);
      // The map holds locked records as well as ready ones, so finding an id here does not mean
      // that the record can be published.
      candidates.byID[record.id] = record;
    }
  }
  // The services capture the fixture by pointer, so a model must not outlive the test. Several
  // models made in one test share its recorded calls and its stored completions.
  std::unique_ptr<UploadScreenModel> make(std::optional<RecordID> initial = std::nullopt) {
    UploadScreenModel::Services s;
    s.candidates = [this]() -> const UploadCandidates& { return candidates; };
    s.downloads = [this]() -> const std::vector<SavedModelRecord>& { return downloads; };
    s.libraryIsLoading = [this] { return loading; };
    s.currentUser = [this] { return user; };
    s.knownTags = [this] { return known; };
    // Unless checks are held, the answer arrives inside the call itself. The model therefore has
    // to be ready for a result before the call returns.
    s.checkUpload = [this](const SavedModelRecord& record, auto done) {
      checkedTitles.push_back(record.title);
      if (holdChecks) {
        // Only the latest completion is kept. A test that needs an earlier one must move it out
        // before another record is chosen.
        checkDone = std::move(done);
      } else if (violation) {
        done(std::make_exception_ptr(*violation));
      } else {
        done(std::monostate{});
      }
    };
    // Grid completions are collected in a list, so a load that was overtaken can still be finished
    // later.
    s.loadGrid = [this](const SavedModelRecord&, auto done) { gridLoads.push_back(std::move(done)); };
    s.preparePayload = [this](const SavedModelRecord&, const std::string& title, bool withCover,
                              auto done) {
      preparedTitles.push_back(title);
      withStoredCover = withCover;
      payloadDone = std::move(done);
    };
    s.upload = [this](MarketplaceUploadDraft draft, std::string id, RecordID, std::string userID,
                      std::string token, auto onResume, auto done) {
      drafts.push_back(std::move(draft));
      // Upload id, user and token are joined into one string, so a single comparison covers who
      // the upload is sent for.
      uploadIDs.push_back(id + "|" + userID + "|" + token);
      resume = std::move(onResume);
      uploadDone = std::move(done);
    };
    s.saveLocally = [this](const MarketplaceModel&, const RecordID&, const std::string&) {
      // The local steps report failure by throwing, unlike the services with a completion. The
      // counter comes after the throw and so counts successes only.
      if (localSaveFails) throw Error("saved.previewFailed");
      ++localSaves;
    };
    s.languageCode = [] { return std::string("en"); };
    s.now = [] { return SessionClock::now(); };
    // The cover arrives inside the call and names its record, so a cover shown for the wrong
    // record can be recognised by its text.
    s.loadStoredCover = [this](const SavedModelRecord& record, auto done) {
      coverReads.push_back(record.title);
      done(std::string("cover of ") + record.title);
    };
    s.published = [this](const RecordID& record, const MarketplaceModel&) {
      publishedRecords.push_back(record);
    };
    s.dismiss = [this] {
      ++dismissed;
      // The hook runs inside the model's own call to close, just as a closing sheet calls back
      // into the model. It must be emptied before a model it refers to is destroyed.
      if (onDismiss) onDismiss();
    };
    // The service is left empty on purpose when nobody listens, because an absent handler is
    // itself a case: the refusal then ends in the alert. The flag is read here, so set it before
    // making the model.
    if (hearsSuspensions) {
      s.uploadsSuspended = [this](std::optional<SessionTime> until, const std::string& token) {
        suspensions.emplace_back(until, token);
      };
    }
    return std::make_unique<UploadScreenModel>(std::move(s), initial);
  }
  // What the preparation hands back: the record's stored cover with an empty payload.
  static UploadPayload storedCoverPayload() {
    UploadPayload payload;
    payload.storedCover = "stored cover";
    return payload;
  }
  // A form ready to publish.
  void fill(UploadScreenModel& model) {
    // The selection comes first because choosing another model clears the consent. With checks
    // that answer at once, the form can be published after this.
    model.applyInitialSelection();
    model.setLicenseConfirmed(true);
  }

  std::vector<SavedModelRecord> downloads;
  UploadCandidates candidates;
  bool loading = false;
  std::optional<AppSessionUser> user = [] {
    AppSessionUser u;
    u.userID = "u1";
    // This token identifies the session throughout: it appears in the recorded uploads and
    // suspensions, and changing it in the middle of an upload stands for another account.
    u.sessionToken = "t1";
    u.backendCanUpload = true;
    return u;
  }();
  std::vector<std::string> known;
  std::optional<Violation> violation;
  bool holdChecks = false;
  std::vector<std::string> checkedTitles;
  UploadScreenModel::Completion<std::monostate> checkDone;
  bool withStoredCover = false;
  std::vector<UploadScreenModel::Completion<std::shared_ptr<const BlockGrid>>> gridLoads;
  std::vector<std::string> preparedTitles;
  UploadScreenModel::Completion<UploadPayload> payloadDone;
  std::vector<MarketplaceUploadDraft> drafts;
  std::vector<std::string> uploadIDs;
  std::function<void(const MarketplaceModel&)> resume;
  UploadScreenModel::Completion<MarketplaceModel> uploadDone;
  bool localSaveFails = false;
  int localSaves = 0;
  int dismissed = 0;
  // What the sheet does as it closes (its reject keeps the draft).
  std::function<void()> onDismiss;
  bool hearsSuspensions = false;
  std::vector<std::pair<std::optional<SessionTime>, std::string>> suspensions;
  std::vector<std::string> coverReads;
  std::vector<RecordID> publishedRecords;
};

TEST_F(UploadScreenModelTest, ChoosesThePreselectedOrNewestReadyModelAndLocksTheOthers) {
  const auto older = makeRecord("Older", SavedModelSource::conversion, 10);
  const auto newer = makeRecord("Newer", SavedModelSource::aiSandbox, 1);
  // The newest record is a locked one, so the default choice has to skip it and cannot simply take
  // the first by date.
  const auto uploaded = makeRecord("Uploaded", SavedModelSource::conversion, 0, "m1");
  const auto downloaded = makeRecord("Downloaded", SavedModelSource::marketplace, 0);
  setRecords({older, newer, uploaded, downloaded});

  auto model = make(older.id);
  model->applyInitialSelection();
  EXPECT_EQ(model->selectedRecord()->id, older.id);
  EXPECT_EQ(model->title(), "Older");

  auto lockedFirst = make(uploaded.id);
  lockedFirst->applyInitialSelection();
  // A preselected record that cannot be published gives way to the newest ready one. Only when
  // nothing is ready, as below, does the chooser keep showing the locked record while there is no
  // record to publish.
  EXPECT_EQ(lockedFirst->selectedRecord()->id, newer.id);

  setRecords({uploaded, downloaded});
  auto onlyLocked = make(downloaded.id);
  onlyLocked->applyInitialSelection();
  EXPECT_EQ(onlyLocked->selectedRecord(), nullptr);
  ASSERT_NE(onlyLocked->chooserRecord(), nullptr);
  EXPECT_EQ(onlyLocked->chooserRecord()->id, downloaded.id);
  EXPECT_EQ(onlyLocked->shortUnavailableReason(downloaded), "Downloaded");
  EXPECT_EQ(onlyLocked->shortUnavailableReason(uploaded), "Already uploaded");
  // Consent and title are filled in so that the locked record is the only thing left to keep
  // Publish off.
  onlyLocked->setLicenseConfirmed(true);
  onlyLocked->setTitle("T");
  EXPECT_FALSE(onlyLocked->canUpload());
  EXPECT_FALSE(onlyLocked->canCaptureCover());

  // The index still being read: nothing to choose until it is.
  setRecords({});
  loading = true;
  auto early = make(older.id);
  early->applyInitialSelection();
  EXPECT_FALSE(early->selectedModelID());
  setRecords({older, newer});
  loading = false;
  early->libraryDidLoad();
  // The wish given at construction survives the wait for the index. Had it been lost, the newer
  // record would be chosen here.
  EXPECT_EQ(early->selectedRecord()->id, older.id);
}

TEST_F(UploadScreenModelTest, AChangeOfModelResetsTitleConsentCoverAndErrorButKeepsTextsAndTags) {
  const auto a = makeRecord("A", SavedModelSource::conversion, 1);
  const auto b = makeRecord("B", SavedModelSource::conversion, 2);
  setRecords({a, b});
  auto model = make();
  fill(*model);
  model->setDescription("kept");
  model->setTagInput("tower");
  model->addTypedTag();
  model->openSnapshotPicker();
  ASSERT_EQ(gridLoads.size(), 1U);
  gridLoads[0](std::make_shared<const BlockGrid>());
  model->acceptCapturedCover("jpeg");
  // Accepting a captured cover removes the consent, so it is given again; otherwise the check
  // after choosing the same model would prove nothing.
  model->setLicenseConfirmed(true);
  model->setTitle("Edited");

  // The same model again: cover and grid go, the consent stays.
  model->selectModel(a.id);
  EXPECT_FALSE(model->customCover());
  EXPECT_FALSE(model->snapshotGrid());
  EXPECT_TRUE(model->licenseConfirmed());

  model->selectModel(b.id);
  EXPECT_EQ(model->title(), "B");
  EXPECT_FALSE(model->licenseConfirmed());
  EXPECT_EQ(model->description(), "kept");
  EXPECT_EQ(model->selectedTags(), TagSelection{"tower"});
}

// The sheet closed by Escape keeps its form as the record's draft, which the record's sheet shows
// again, the consent unticked; Cancel and a publication leave none; another record's sheet shows
// nothing of it.
TEST_F(UploadScreenModelTest, EscapeKeepsTheFormAsTheRecordsDraftAndCancelOrAPublicationEndsIt) {
  const auto a = makeRecord("A", SavedModelSource::conversion, 1);
  const auto b = makeRecord("B", SavedModelSource::conversion, 2);
  setRecords({a, b});
  enum class End { escape, cancel, published };
  for (const End end : {End::escape, End::cancel, End::published}) {
    SCOPED_TRACE(static_cast<int>(end));
    dismissed = 0;
    auto model = make(a.id);
    // Closing the sheet asks for the draft to be kept even when Cancel or a publication caused it.
    // Both must still leave no draft, so the model has to tell these ways of closing apart.
    onDismiss = [&model] { model->keepDraft(); };
    model->applyInitialSelection();
    model->setTitle("My tower");
    model->setDescription("draft text");
    model->setTagInput("castle");
    model->addTypedTag();
    // A tag that is typed but not added is part of the draft as well, kept as input text and not
    // turned into a tag.
    model->setTagInput("hal");
    model->setLicenseConfirmed(true);
    if (end == End::escape) {
      model->keepDraft();
    } else if (end == End::cancel) {
      model->cancel();
      EXPECT_EQ(dismissed, 1);
    } else {
      model->upload();
      payloadDone(storedCoverPayload());
      MarketplaceModel published;
      published.moderationStatus = MarketplaceModerationStatus::listed;
      uploadDone(published);
    }
    // The hook holds a reference to the pointer that is reset next. Left in place, the cancel of
    // the later model would call through null.
    onDismiss = {};
    model.reset();
    dismissed = 0;

    // Drafts outlive the model that kept them, so a new model for the same record finds its form.
    // That also carries them into the next round, which is why the Escape round ends with a
    // cancel.
    auto again = make(a.id);
    again->applyInitialSelection();
    if (end == End::escape) {
      EXPECT_EQ(again->title(), "My tower");
      EXPECT_EQ(again->description(), "draft text");
      EXPECT_EQ(again->selectedTags(), TagSelection{"castle"});
      EXPECT_EQ(again->tagInput(), "hal");
      // The consent is given afresh each time the sheet opens.
      EXPECT_FALSE(again->licenseConfirmed());
      auto other = make(b.id);
      other->applyInitialSelection();
      EXPECT_EQ(other->title(), "B");
      EXPECT_EQ(other->description(), "");
      EXPECT_TRUE(other->selectedTags().empty());
      // Cancel on it now ends the draft.
      again->cancel();
    } else {
      EXPECT_EQ(again->title(), "A");
      EXPECT_EQ(again->description(), "");
      EXPECT_TRUE(again->selectedTags().empty());
      EXPECT_FALSE(again->licenseConfirmed());
    }
  }
}

TEST_F(UploadScreenModelTest, CoverCaptureLoadsTheGridOnceUntickesTheConsentAndKeysEachCover) {
  const auto a = makeRecord("A", SavedModelSource::conversion, 1);
  const auto b = makeRecord("B", SavedModelSource::conversion, 2);
  setRecords({a, b});
  auto model = make();
  fill(*model);
  model->openSnapshotPicker();
  // The second call comes while the first load is still running and must not start another.
  model->openSnapshotPicker();
  ASSERT_EQ(gridLoads.size(), 1U);
  EXPECT_TRUE(model->isLoadingSnapshotGrid());
  EXPECT_FALSE(model->canCaptureCover());
  gridLoads[0](std::make_shared<const BlockGrid>());
  EXPECT_TRUE(model->showSnapshotPicker());
  const std::string firstKey = model->coverCacheKey();
  model->acceptCapturedCover("first");
  EXPECT_FALSE(model->licenseConfirmed());
  EXPECT_FALSE(model->canUpload());
  const std::string secondKey = model->coverCacheKey();
  model->openSnapshotPicker();
  EXPECT_EQ(gridLoads.size(), 1U) << "the grid is kept for a second capture";
  EXPECT_TRUE(model->showSnapshotPicker());
  model->acceptCapturedCover("second");
  // A cache that finds its old key would go on showing the old image, so two captures in a row
  // must give different keys even though the record is the same.
  EXPECT_NE(firstKey, secondKey);
  EXPECT_NE(model->coverCacheKey(), secondKey);

  // A load that ends after the model changed changes nothing; a failed one is the error line.
  model->selectModel(b.id);
  model->openSnapshotPicker();
  model->selectModel(a.id);
  // This completion belongs to the load for B, while A is chosen again. Its error must not appear
  // under A's form.
  gridLoads.back()(std::make_exception_ptr(Error("saved.previewFailed")));
  EXPECT_FALSE(model->errorLine());
  model->openSnapshotPicker();
  gridLoads.back()(std::make_exception_ptr(Error("saved.previewFailed")));
  // The error line gives the general text for a failed preview, not the description carried by the
  // error.
  EXPECT_EQ(model->errorLine(), en("market.detail.previewError"));
  EXPECT_FALSE(model->isLoadingSnapshotGrid());
}

TEST_F(UploadScreenModelTest, ThePublishChecksRunInOrderAndSayWhy) {
  setRecords({makeRecord("A", SavedModelSource::conversion, 1)});
  auto model = make();
  model->applyInitialSelection();

  model->setTitle(" \n ");
  // The consent is given so that the blank title alone stops the publication.
  model->setLicenseConfirmed(true);
  EXPECT_FALSE(model->canUpload());
  model->upload();
  EXPECT_FALSE(model->errorLine()) << "a blank title is refused silently";

  model->setTitle("A");
  model->setLicenseConfirmed(false);
  model->upload();
  EXPECT_EQ(model->errorLine(), en("market.upload.licenseConfirmationRequired"));

  user->backendCanUpload = false;
  model->upload();
  // The consent is still missing at this point, yet the account's reason is shown: the account is
  // checked before the consent.
  EXPECT_EQ(model->errorLine(), en("market.auth.uploadPermissionDescription"));
  user.reset();
  model->upload();
  EXPECT_EQ(model->errorLine(), "Please sign in first.");

  EXPECT_TRUE(preparedTitles.empty());
}

// The chosen record's upload is checked off the UI thread as soon as it is chosen, once per
// record: until the check ends the form cannot publish; a failed check says why under the form
// and keeps Publish off, so no model is called ready that the upload would refuse.
TEST_F(UploadScreenModelTest, TheChosenModelIsCheckedBeforeItIsCalledReady) {
  using Check = UploadScreenModel::UploadCheck;
  const auto a = makeRecord("A", SavedModelSource::conversion, 1);
  const auto b = makeRecord("B", SavedModelSource::conversion, 2);
  setRecords({a, b});
  // Set before the model chooses, because the check starts with the choice.
  holdChecks = true;
  auto model = make();
  fill(*model);
  EXPECT_EQ(checkedTitles, std::vector<std::string>{"A"});
  EXPECT_EQ(model->uploadCheck(), Check::checking);
  EXPECT_FALSE(model->canUpload());
  model->upload();
  EXPECT_TRUE(preparedTitles.empty());

  checkDone(std::make_exception_ptr(Violation(Violation::Kind::meshComplexity)));
  EXPECT_EQ(model->uploadCheck(), Check::failed);
  EXPECT_EQ(model->errorLine(), Violation(Violation::Kind::meshComplexity).description("en"));
  EXPECT_FALSE(model->canUpload());
  model->setTitle("Other title");
  EXPECT_EQ(checkedTitles.size(), 1U) << "edits of the form do not check again";
  model->upload();
  EXPECT_TRUE(preparedTitles.empty());

  // Another record is checked anew; a check that ends after the choice changed is dropped.
  model->selectModel(b.id);
  // The completion for B is taken out first, since choosing A starts a new check that overwrites
  // the stored one.
  auto stale = std::move(checkDone);
  model->selectModel(a.id);
  stale(std::make_exception_ptr(Violation(Violation::Kind::request)));
  EXPECT_EQ(model->uploadCheck(), Check::checking);
  checkDone(std::monostate{});
  EXPECT_EQ(model->uploadCheck(), Check::passed);
  EXPECT_FALSE(model->errorLine());
  model->setLicenseConfirmed(true);
  EXPECT_TRUE(model->canUpload());
  // A is checked a second time on return: the check is remembered for the current choice and does
  // not carry over a change to another record and back.
  EXPECT_EQ(checkedTitles, (std::vector<std::string>{"A", "B", "A"}));
  // The stored cover is read off the UI thread with each check, and shown for its record only.
  EXPECT_EQ(coverReads, (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(model->storedCover(), "cover of A");
}

TEST_F(UploadScreenModelTest, APublicUploadClosesTheScreenAndAHeldOneShowsTheNotice) {
  const auto record = makeRecord("A", SavedModelSource::conversion, 1);
  setRecords({record});
  for (const auto status : {MarketplaceModerationStatus::listed, MarketplaceModerationStatus::quarantined}) {
    dismissed = 0;
    auto model = make();
    fill(*model);
    model->setTitle("  Tower ");
    model->setDescription(" \n");
    model->upload();
    EXPECT_EQ(model->phase(), UploadPhase::uploading);
    EXPECT_FALSE(model->canUpload());
    model->upload();
    ASSERT_EQ(preparedTitles.back(), "Tower");
    payloadDone(storedCoverPayload());
    ASSERT_TRUE(uploadDone);
    EXPECT_EQ(drafts.back().previewImageData, "stored cover");
    EXPECT_EQ(drafts.back().description, "");
    std::string id = record.id.text();
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    // The upload id is the record's id in lower case, so it depends on the record alone, and
    // another attempt for the same record sends the same id.
    EXPECT_EQ(uploadIDs.back(), id + "|u1|t1");
    MarketplaceModel published;
    published.title = "Tower";
    published.moderationStatus = status;
    // The reason is set for the listed model too, to show that the moderation status and not the
    // reason decides whether the notice appears.
    published.uploadReviewReason = "image";
    uploadDone(published);
    EXPECT_FALSE(model->isUploading());
    // The screen behind turns to the record that went out, held or not.
    ASSERT_FALSE(publishedRecords.empty());
    EXPECT_EQ(publishedRecords.back(), record.id);
    if (status == MarketplaceModerationStatus::listed) {
      EXPECT_EQ(dismissed, 1);
      EXPECT_EQ(model->phase(), UploadPhase::idle);
    } else {
      EXPECT_EQ(dismissed, 0);
      EXPECT_EQ(model->phase(), UploadPhase::awaitingReview);
      EXPECT_EQ(model->reviewNotice()->message,
                en("market.upload.notice.image") + "\n\n" + en("market.upload.notice.next"));
      model->closeReviewNotice();
      EXPECT_EQ(dismissed, 1);
    }
    // Emptied so that the assertion in the next round proves a fresh upload and is not met by the
    // callback left over from this one.
    uploadDone = {};
  }
}

TEST_F(UploadScreenModelTest, AResumedSubmissionFillsTheFormAndEndsOnItsCard) {
  setRecords({makeRecord("A", SavedModelSource::conversion, 1)});
  auto model = make();
  fill(*model);
  model->upload();
  payloadDone(storedCoverPayload());
  MarketplaceModel earlier;
  earlier.title = "Earlier";
  earlier.description = "before";
  earlier.tags = {"old"};
  earlier.previewImageData = "server cover";
  const std::string key = model->coverCacheKey();
  // The server's report arrives before the upload ends. The form then takes the earlier
  // submission's texts, tags and cover, because that is what gets completed.
  resume(earlier);
  EXPECT_EQ(model->phase(), UploadPhase::uploadingResumed);
  EXPECT_EQ(model->title(), "Earlier");
  EXPECT_EQ(model->description(), "before");
  EXPECT_EQ(model->selectedTags(), TagSelection{"old"});
  EXPECT_EQ(model->customCover(), "server cover");
  EXPECT_NE(model->coverCacheKey(), key);
  uploadDone(earlier);
  EXPECT_EQ(model->phase(), UploadPhase::resumeCompleted);
  // A finished resume does not close the screen by itself, so the user can see which submission
  // went out; closing the card does.
  EXPECT_EQ(dismissed, 0);
  model->closeCompletedResume();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(UploadScreenModelTest, FailuresEndInTheAlertAndKeepTheForm) {
  setRecords({makeRecord("A", SavedModelSource::conversion, 1)});
  auto model = make();
  fill(*model);
  model->setDescription("text");

  // The stored cover is read with the payload: an unreadable one fails the preparation.
  model->upload();
  EXPECT_TRUE(withStoredCover);
  payloadDone(std::make_exception_ptr(Error("saved.previewFailed")));
  EXPECT_EQ(model->phase(), UploadPhase::failed);
  EXPECT_EQ(model->failure()->message, en("saved.previewFailed"));
  EXPECT_TRUE(drafts.empty());
  model->dismissFailure();

  // Another account signed in while the package was built: the store is never asked.
  model->upload();
  // The session changes after the upload began. The token from the start no longer matches when
  // the payload arrives, so nothing may be sent under the new account.
  user->sessionToken = "t2";
  payloadDone(storedCoverPayload());
  EXPECT_TRUE(drafts.empty());
  EXPECT_EQ(model->failure()->title, en("market.upload.failed"));
  model->dismissFailure();
  user->sessionToken = "t1";

  model->upload();
  payloadDone(std::make_exception_ptr(CancellationError()));
  // A cancelled preparation also ends in the failed state, so the form does not stay stuck in
  // uploading.
  EXPECT_EQ(model->phase(), UploadPhase::failed);
  model->dismissFailure();

  model->upload();
  payloadDone(storedCoverPayload());
  uploadDone(std::make_exception_ptr(ClientError(ClientError::Kind::serverError, "Refused", 409,
                                                 std::string(alreadyUploadedCode))));
  EXPECT_EQ(model->failure()->message, en("saved.upload.alreadyUploaded"));
  EXPECT_EQ(model->errorLine(), en("saved.upload.alreadyUploaded"));
  EXPECT_EQ(model->description(), "text");
  EXPECT_TRUE(model->canUpload()) << "the upload can be tried again";
}

// A suspension made after the screen opened: the server's refusal goes to the screen's owner
// with the date it names and the session it refused, and no alert shows; without an owner that
// hears it, the alert says until when.
TEST_F(UploadScreenModelTest, ASuspendedUsersRefusedUploadTellsTheSuspensionWithItsDate) {
  setRecords({makeRecord("A", SavedModelSource::conversion, 1)});
  const SessionTime until = *MarketplaceHTTPClient::parseDate(std::string("2027-01-30T00:00:00Z"));
  ClientError refusal(ClientError::Kind::serverError, "Your uploads are suspended.", 403,
                      std::string(MarketplaceHTTPClient::uploadSuspendedCode));
  refusal.setUploadSuspendedUntil(until);
  for (const bool heard : {true, false}) {
    SCOPED_TRACE(heard);
    // Must come before the model is made, as the handler is installed only at that moment.
    hearsSuspensions = heard;
    suspensions.clear();
    auto model = make();
    fill(*model);
    model->setDescription("text");
    model->upload();
    payloadDone(storedCoverPayload());
    uploadDone(std::make_exception_ptr(refusal));
    EXPECT_FALSE(model->isUploading());
    EXPECT_EQ(model->description(), "text");
    if (heard) {
      ASSERT_EQ(suspensions.size(), 1U);
      EXPECT_EQ(suspensions[0].first, until);
      // The handler receives the token the refused upload was sent with, so the owner can tell
      // which session the suspension concerns.
      EXPECT_EQ(suspensions[0].second, "t1");
      EXPECT_EQ(model->phase(), UploadPhase::idle);
      EXPECT_FALSE(model->failure());
    } else {
      EXPECT_EQ(model->phase(), UploadPhase::failed);
      EXPECT_EQ(model->failure()->message,
                en("market.auth.uploadSuspendedUntilDescription", {formattedDate(until, true, "en")}));
    }
  }
}

TEST_F(UploadScreenModelTest, AModelTheServerHoldsIsLinkedByARetryNotUploadedAgain) {
  setRecords({makeRecord("A", SavedModelSource::conversion, 1)});
  auto model = make();
  fill(*model);
  model->upload();
  payloadDone(storedCoverPayload());
  MarketplaceModel published;
  published.id = "m9";
  uploadDone(std::make_exception_ptr(MarketplaceStore::PublishedButNotSaved(
      published, false, std::make_exception_ptr(Error("saved.previewFailed")))));
  ASSERT_EQ(model->phase(), UploadPhase::failed);
  EXPECT_TRUE(model->failure()->publishedAlready);
  EXPECT_NE(model->failure()->title, en("market.upload.failed"));

  localSaveFails = true;
  model->retryLocalSave();
  // A failed retry leads back to the alert, from which the same step can be tried again; the
  // published model is still held for it.
  EXPECT_EQ(model->phase(), UploadPhase::failed);
  localSaveFails = false;
  model->retryLocalSave();
  EXPECT_EQ(localSaves, 1);
  // The one draft is from the original upload. Both retries repeat only the local steps, and the
  // one that succeeds closes the screen.
  EXPECT_EQ(drafts.size(), 1U) << "nothing is sent again";
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace Tessaria
