// The upload review queue's rules: who sees it, how pages join it, what its footer offers.
#include "marketplace/views/admin/upload_review_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace UploadReview;

// With pending false the model stays quarantined but has no review reason, which is enough for
// isPendingUpload to refuse it.
MarketplaceModel upload(std::string id, bool pending = true) {
  MarketplaceModel model;
  model.id = std::move(id);
  model.moderationStatus = MarketplaceModerationStatus::quarantined;
  if (pending) model.uploadReviewReason = "image";
  return model;
}

// The total is set apart from the items, so a test can let the two disagree.
MarketplaceHTTPClient::ModelsPage page(std::vector<MarketplaceModel> items, std::int64_t total) {
  MarketplaceHTTPClient::ModelsPage result;
  result.items = std::move(items);
  result.total = total;
  return result;
}

TEST(UploadReviewQueue, OnlyTheAdministratorOfTheTokenSeesIt) {
  AppSessionUser admin;
  admin.role = AppUserRole::admin;
  admin.sessionToken = "t1";
  AppSessionUser member = admin;
  member.role = AppUserRole::standard;
  EXPECT_TRUE(isAuthorized(admin, "t1"));
  EXPECT_FALSE(isAuthorized(admin, "t2")) << "a new sign-in hides the old queue";
  // Tokens are compared exactly, so one trailing space is a mismatch.
  EXPECT_FALSE(isAuthorized(admin, "t1 "));
  EXPECT_FALSE(isAuthorized(member, "t1"));
  // A missing user fails before the tokens are compared, even when the queue's token is empty.
  EXPECT_FALSE(isAuthorized(std::nullopt, ""));
}

TEST(UploadReviewQueue, PagesKeepPendingUploadsOnceAndAdvanceByEveryItem) {
  QueueState state;
  // A full page with nothing pending asks for the next one at once, forty further on.
  std::vector<MarketplaceModel> held;
  // None of these has a review reason, so all forty are consumed and none is kept.
  for (int i = 0; i < 40; ++i) held.push_back(upload("h" + std::to_string(i), false));
  EXPECT_TRUE(applyQueuePage(state, page(held, 100)));
  EXPECT_EQ(state.offset, 40);
  EXPECT_TRUE(state.models.empty());

  // Public or removed models and ones listed already are passed over.
  MarketplaceModel published = upload("p");
  published.moderationStatus = MarketplaceModerationStatus::listed;
  // Four items move the offset from 40 to 44, while two are kept: the published one and the second
  // "a" are skipped. As something was kept, no further page is asked for.
  EXPECT_FALSE(applyQueuePage(state, page({upload("a"), published, upload("a"), upload("b")}, 100)));
  EXPECT_EQ(state.offset, 44);
  ASSERT_EQ(state.models.size(), 2u);
  EXPECT_EQ(state.models[0].id, "a");
  EXPECT_EQ(state.models[1].id, "b");
  EXPECT_TRUE(state.hasMore);
  // The "b" was listed by an earlier call, so this checks repeats across pages; the offset is now
  // 45 of 100.
  EXPECT_TRUE(applyQueuePage(state, page({upload("b")}, 100)))
      << "a repeat is no new item: the next page follows";
  EXPECT_EQ(state.models.size(), 2u);
  EXPECT_TRUE(state.hasMore);

  // The end: the total reached, or an empty page whatever the total says.
  QueueState last{{}, 38, true};
  // 38 and 2 make 40, which is no longer below the total, so the queue ends although nothing was
  // kept.
  EXPECT_FALSE(applyQueuePage(last, page({upload("x", false), upload("y", false)}, 40)));
  EXPECT_FALSE(last.hasMore);
  QueueState empty{{}, 0, true};
  // Offset 0 is below 500, so only the empty page can end the queue here.
  EXPECT_FALSE(applyQueuePage(empty, page({}, 500)));
  EXPECT_FALSE(empty.hasMore);
}

TEST(UploadReviewQueue, FooterShowsTheFirstCaseThatApplies) {
  const QueueState more{{}, 0, true};
  const QueueState done{{}, 10, false};
  const QueueState listed{{upload("a")}, 10, false};
  // Each line drops the condition that won before, down to a finished list with rows, which needs
  // no footer.
  EXPECT_EQ(queueFooter(more, true, true), QueueFooter::loading);
  EXPECT_EQ(queueFooter(more, false, true), QueueFooter::error);
  EXPECT_EQ(queueFooter(more, false, false), QueueFooter::loadMore);
  EXPECT_EQ(queueFooter(done, false, false), QueueFooter::empty);
  EXPECT_EQ(queueFooter(listed, false, false), QueueFooter::none);
}

TEST(UploadReviewQueue, RemovalNeedsAReasonApprovalDoesNot) {
  EXPECT_TRUE(mayDecide("release", ""));
  EXPECT_FALSE(mayDecide("remove", " \n\t"));
  EXPECT_TRUE(mayDecide("remove", "Copied from elsewhere"));
  // One unit over the limit of 2,000; the limit holds for approvals too.
  EXPECT_FALSE(mayDecide("release", std::string(2001, 'x')));
}

TEST(UploadReviewQueue, ConfirmationsShowTheNoteTheUploaderReads) {
  const auto release = decisionTexts("release", "  ", "en");
  // Two spaces count as no note, so the closing sentence says that none is sent.
  EXPECT_EQ(release.confirmation,
            "Publish this model in the marketplace?\n\nNo note is sent with this decision.");
  EXPECT_FALSE(release.destructive);
  const auto removal = decisionTexts("remove", "Copied <b>model</b>", "de");
  EXPECT_TRUE(removal.destructive);
  EXPECT_EQ(removal.confirmButton, "Endgültig entfernen");
  // The note comes through with its markup unchanged, as this function does not escape it.
  EXPECT_NE(removal.confirmation.find("Copied <b>model</b>"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
