/*
 * Drives the editor model with fake services and no widgets. The fixture records what a save sends
 * and stores the completions of saves and deletions, so a test chooses when the answer comes and
 * whether it is a model, an exception or a plain refusal. Between request and answer the tests
 * look at the in-flight state, and afterwards at the lock, the notice, the error line and the
 * count of dismissals. The first two tests need no editor and check the free functions for the
 * lock and the boost texts.
 */
#include "marketplace/views/published_model_editor_model.hpp"

#include <gtest/gtest.h>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace Tessaria {
namespace {

using namespace std::chrono_literals;
using ClientError = MarketplaceHTTPClient::ClientError;
using Changes = PublishedModelEditorModel::Changes;

// Looks expected texts up through the same localizer as the code, so such checks pin the key and
// arguments; the literal strings elsewhere pin the wording.
std::string en(std::string_view key, std::vector<FormatArgument> arguments = {}) {
  return localizedString(key, arguments, "en");
}

// Listed and editable, so the content is unlocked whether the lock rule goes by the permissions or
// by the status.
MarketplaceModel published() {
  MarketplaceModel model;
  model.id = "m1";
  model.title = "Castle";
  model.description = "Old walls.";
  model.tags = {"bridge", "castle"};
  model.moderationStatus = MarketplaceModerationStatus::listed;
  model.permissions.canEdit = true;
  return model;
}

TEST(PublishedModelEditorRules, TheContentLockFollowsTheTagRightElseTheStatus) {
  struct Case {
    MarketplaceModerationStatus status;
    std::optional<bool> canEditTags;
    bool canEdit;
    bool detected;
    bool locked;
  } const cases[] = {
      {MarketplaceModerationStatus::quarantined, true, true, false, false},
      {MarketplaceModerationStatus::quarantined, std::nullopt, true, false, true},
      {MarketplaceModerationStatus::listed, std::nullopt, false, false, false},
      {MarketplaceModerationStatus::listed, false, false, false, true},
      {MarketplaceModerationStatus::listed, true, true, true, true},
      {MarketplaceModerationStatus::removed, std::nullopt, true, false, true},
  };
  // The first two rows differ only in whether the tag right was sent: with it canEdit opens a
  // quarantined model, without it the status locks it. In the fourth row the lock comes from
  // canEdit being false, not from the tag right.
  for (const Case& c : cases) {
    MarketplaceModel model = published();
    model.moderationStatus = c.status;
    model.permissions.canEditTags = c.canEditTags;
    model.permissions.canEdit = c.canEdit;
    EXPECT_EQ(isContentLocked(model, c.detected), c.locked);
  }
}

TEST(PublishedModelEditorRules, TheBoostStatusSaysWhatTheSaveWillDo) {
  // One fixed time serves all the calls, so the results do not depend on how long the test runs.
  const SessionTime now = SessionClock::now();
  EXPECT_EQ(boostStatusText(168, std::nullopt, now, "en"), "Will be boosted for 7 days after saving.");
  // The pending choice wins over a boost that still has an hour to run.
  EXPECT_EQ(boostStatusText(72, now + 1h, now, "en"), "Will be boosted for 3 days after saving.");
  EXPECT_EQ(boostStatusText(0, now + 1h, now, "en"), en("market.edit.boost.pendingStop"));
  EXPECT_EQ(boostStatusText(std::nullopt, now - 1min, now, "en"), en("market.edit.boost.inactive"));
  EXPECT_EQ(boostStatusText(std::nullopt, std::nullopt, now, "en"), en("market.edit.boost.inactive"));
  const std::string active = boostStatusText(std::nullopt, now + 1h, now, "en");
  EXPECT_TRUE(active.starts_with("Active until ")) << active;
  EXPECT_EQ(active, en("market.edit.boost.activeUntil", {formattedDate(now + 1h, true, "en")}));
  // 5 is not an offered duration and shows the fallback label.
  const std::pair<std::int64_t, const char*> labels[] = {
      {168, "7 days"}, {72, "3 days"}, {24, "24h"}, {0, "Stop"}, {5, "Stop"}};
  for (const auto& [hours, label] : labels) EXPECT_EQ(boostDurationLabel(hours, "en"), label);
  EXPECT_EQ(boostDurationLabel(72, "de"), "3 Tage");
}

class PublishedModelEditorTest : public ::testing::Test {
 protected:
  // The options are, in order, deletion, boosts and a snapshot mesh, so by default only cover
  // capture is on.
  std::unique_ptr<PublishedModelEditorModel> open(MarketplaceModel model = published(),
                                                  PublishedModelEditorModel::Options options = {false, false, true}) {
    PublishedModelEditorModel::Services s;
    // Nothing is answered here: the editor stays in its saving state until the test calls
    // saveDone, and a later save replaces the stored completion.
    s.save = [this](Changes changes, auto done) {
      saved.push_back(std::move(changes));
      saveDone = std::move(done);
    };
    s.remove = [this](std::function<void(bool)> done) { removeDone = std::move(done); };
    s.knownTags = [] { return std::vector<std::string>{"castle", "cave", "tower"}; };
    s.languageCode = [] { return std::string("en"); };
    s.now = [] { return SessionClock::now(); };
    s.dismiss = [this] { ++dismissed; };
    return std::make_unique<PublishedModelEditorModel>(std::move(model), lockDetected, options, std::move(s));
  }
  // The editor holds a reference to this flag. As a fixture member it outlives the editors, which
  // are locals of the test bodies.
  bool lockDetected = false;
  std::vector<Changes> saved;
  PublishedModelEditorModel::Completion<MarketplaceModel> saveDone;
  std::function<void(bool)> removeDone;
  int dismissed = 0;
};

TEST_F(PublishedModelEditorTest, TitlesOfSpacesAreRefusedAndOnlyRealChangesAreSent) {
  auto editor = open();
  EXPECT_FALSE(editor->canSave());
  editor->setTitle("  Castle \n");
  EXPECT_FALSE(editor->changedTitle()) << "spaces around it are no change";
  EXPECT_FALSE(editor->canSave());
  editor->setTitle("   ");
  // The optional holds an empty string, which tells a blanked title from an unchanged one.
  EXPECT_EQ(editor->changedTitle(), "");
  EXPECT_FALSE(editor->canSave()) << "a blank title never wipes the published one";
  // saveChanges checks canSave itself, so calling it directly sends nothing either.
  editor->saveChanges();
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(editor->displayTitle(), "Castle");
  editor->setTitle("Keep ");
  // Unlike the title, a description may be emptied, so these spaces become a change to "".
  editor->setDescription(" ");
  ASSERT_TRUE(editor->canSave());
  EXPECT_EQ(editor->displayTitle(), "Keep");
  editor->saveChanges();
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_EQ(saved[0].title, "Keep");
  EXPECT_EQ(saved[0].description, "") << "an emptied description is a change";
  EXPECT_FALSE(saved[0].tags);
  EXPECT_FALSE(saved[0].cover);
  EXPECT_FALSE(saved[0].boostDurationHours);
  EXPECT_TRUE(editor->isSaving());
  EXPECT_FALSE(editor->canSave());
  // The answer is a listed model, so the editor closes without a notice.
  saveDone(published());
  EXPECT_EQ(dismissed, 1);
}

TEST_F(PublishedModelEditorTest, TagsAreAddedAndRemovedAndCaseAloneIsNoChange) {
  auto editor = open();
  // Typing "Castle" finds the known "castle", so the selection ends up as it was published.
  editor->removeTag("castle");
  editor->setTagInput("Castle");
  editor->addTypedTag();
  EXPECT_FALSE(editor->changedTags()) << "the known form came back";
  editor->removeTag("bridge");
  // A removal sends the tags that remain, not the one taken away.
  EXPECT_EQ(editor->changedTags(), std::vector<std::string>{"castle"});
  editor->setTagInput("to");
  EXPECT_EQ(editor->suggestions(), std::vector<std::string>{"tower"});
  editor->useSuggestedTag("tower");
  editor->saveChanges();
  ASSERT_EQ(saved.size(), 1U);
  EXPECT_EQ(saved[0].tags, (std::vector<std::string>{"castle", "tower"}));
}

TEST_F(PublishedModelEditorTest, ANewCoverNeedsItsScreeningTickAndEachCaptureHasItsKey) {
  auto editor = open();
  const std::string first = editor->coverCacheKey();
  editor->setShowSnapshotPicker(true);
  EXPECT_TRUE(editor->showSnapshotPicker());
  editor->acceptCapturedCover("one");
  EXPECT_FALSE(editor->showSnapshotPicker());
  EXPECT_TRUE(editor->showsScreeningCheckbox());
  EXPECT_FALSE(editor->canSave());
  // Without the unconfirmed cover this title alone would allow a save.
  editor->setTitle("Other");
  EXPECT_FALSE(editor->canSave()) << "other changes do not lift the tick";
  editor->setCoverScreeningConfirmed(true);
  EXPECT_TRUE(editor->canSave());
  const std::string second = editor->coverCacheKey();
  // The second capture takes the tick away although the first image was confirmed.
  editor->acceptCapturedCover("two");
  EXPECT_FALSE(editor->coverScreeningConfirmed());
  // The three keys are editor-m1-0 before a capture, then editor-m1-1 and editor-m1-2.
  EXPECT_NE(first, second);
  EXPECT_NE(second, editor->coverCacheKey());
  editor->setCoverScreeningConfirmed(true);
  editor->saveChanges();
  EXPECT_EQ(saved.back().cover, "two");
  EXPECT_TRUE(saved.back().screeningConfirmed);

  auto withoutMesh = open(published(), {false, false, false});
  EXPECT_FALSE(withoutMesh->canCaptureCover());
}

TEST_F(PublishedModelEditorTest, AReviewThatBeganFirstLocksTextsAndCoverButTagsStillSave) {
  auto editor = open();
  editor->setTitle("New");
  editor->acceptCapturedCover("cover");
  editor->setCoverScreeningConfirmed(true);
  editor->setTagInput("tower");
  editor->addTypedTag();
  editor->saveChanges();
  // The refusal sets the fixture's flag through the editor's reference; the checks that follow
  // read the lock from it.
  saveDone(std::make_exception_ptr(ClientError(ClientError::Kind::modelContentLocked, {}, 409)));
  EXPECT_TRUE(lockDetected);
  EXPECT_FALSE(editor->saveError()) << "no error line, the lock notice says it";
  EXPECT_EQ(editor->lockNoticeKey(), "market.edit.lockedDuringSave");
  // The draft "New" is still kept, but a locked editor shows the stored title.
  EXPECT_EQ(editor->shownTitle(), "Castle");
  EXPECT_FALSE(editor->shownCover());
  EXPECT_FALSE(editor->showsScreeningCheckbox());
  EXPECT_FALSE(editor->canCaptureCover());
  // The title and cover drafts no longer count and the cover's tick is not asked for; the added
  // "tower" alone makes this save possible.
  ASSERT_TRUE(editor->canSave());
  editor->saveChanges();
  // The reference stays valid because no further save is recorded in this test; another push_back
  // could move the elements.
  const Changes& tagsOnly = saved.back();
  EXPECT_FALSE(tagsOnly.title || tagsOnly.description || tagsOnly.cover);
  EXPECT_EQ(tagsOnly.tags, (std::vector<std::string>{"bridge", "castle", "tower"}));
  // Locked when the save began: a held model closes the editor at once.
  MarketplaceModel held = published();
  held.moderationStatus = MarketplaceModerationStatus::quarantined;
  // saveDone now belongs to the second save, which began with the lock on.
  saveDone(held);
  EXPECT_FALSE(editor->reviewNotice());
  EXPECT_EQ(dismissed, 1);
}

TEST_F(PublishedModelEditorTest, AHeldSaveShowsTheNoticeAndOtherFailuresTheErrorLine) {
  auto editor = open();
  editor->setTitle("New");
  editor->saveChanges();
  // A client error of another kind leaves the lock open and the draft in place, so the next save
  // sends the title again.
  saveDone(std::make_exception_ptr(ClientError(ClientError::Kind::serverError, "down", 500)));
  EXPECT_EQ(editor->saveError(), en("market.detail.saveError"));
  EXPECT_EQ(editor->shownTitle(), "New") << "edits stay";
  editor->saveChanges();
  MarketplaceModel held = published();
  held.title = "New";
  held.moderationStatus = MarketplaceModerationStatus::quarantined;
  held.uploadReviewReason = "text";
  // This save began unlocked, so the quarantined answer opens the notice and holds the dismissal
  // back.
  saveDone(held);
  ASSERT_TRUE(editor->reviewNotice());
  EXPECT_EQ(editor->reviewNotice()->title, "\u201CNew\u201D is awaiting review");
  EXPECT_EQ(dismissed, 0);
  editor->closeReviewNotice();
  EXPECT_EQ(dismissed, 1);
}

TEST_F(PublishedModelEditorTest, BoostsAreAdministratorsOnlyAndStopCountsAsAChange) {
  auto member = open();
  // The choice is stored but neither counts as a change nor is sent, as the default options lack
  // the right to manage boosts.
  member->chooseBoost(168);
  EXPECT_FALSE(member->canSave());
  member->setTitle("Other");
  member->saveChanges();
  EXPECT_FALSE(saved.back().boostDurationHours);

  auto admin = open(published(), {true, true, true});
  admin->chooseBoost(168);
  EXPECT_EQ(admin->boostStatus(), "Will be boosted for 7 days after saving.");
  admin->chooseBoost(0);
  EXPECT_EQ(admin->boostStatus(), en("market.edit.boost.pendingStop"));
  // The 0 chosen last replaced 168 and is the only change, which shows that presence and not the
  // value is tested.
  ASSERT_TRUE(admin->canSave());
  admin->saveChanges();
  EXPECT_EQ(saved.back().boostDurationHours, 0);
  // Ignored because the save has not been answered; the 24 is dropped, not queued.
  admin->chooseBoost(24);
  EXPECT_EQ(admin->boostDurationHours(), 0) << "no choice while saving";
  saveDone(std::make_exception_ptr(ClientError(ClientError::Kind::serverError, "x", 500)));
  EXPECT_EQ(admin->boostDurationHours(), 0) << "a failed save keeps the choice";
  EXPECT_EQ(admin->boostStatus(), en("market.edit.boost.pendingStop"));
}

TEST_F(PublishedModelEditorTest, DeletionEndsTheEditorOrTellsWhyNot) {
  auto editor = open(published(), {true, false, true});
  editor->deletePublishedModel();
  EXPECT_TRUE(editor->isDeleting());
  EXPECT_FALSE(editor->canSave());
  // A refusal lowers the deleting flag, without which the second attempt below would return at
  // once.
  removeDone(false);
  EXPECT_EQ(editor->saveError(), en("market.detail.deleteError"));
  EXPECT_EQ(dismissed, 0);
  editor->deletePublishedModel();
  // Only this confirmed deletion dismisses the editor, so the count goes from 0 to 1.
  removeDone(true);
  EXPECT_FALSE(editor->isDeleting());
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace Tessaria
