// The model screen's rules as tables: who may share, edit, delete and report, when the review
// panel takes the place of the actions, what the library button says, and what the embedded
// upload review shows.
#include "marketplace/views/marketplace_detail_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace Tessaria {
namespace {

using namespace MarketplaceDetail;

// The role and the guest flag are set independently, so a guest row has to pass both.
std::optional<AppSessionUser> user(std::string id, AppUserRole role = AppUserRole::standard,
                                   bool guest = false) {
  AppSessionUser u;
  u.userID = std::move(id);
  u.role = role;
  u.isGuest = guest;
  return u;
}

// Starts from a model with its permissions granted, so a test only has to take away what it is
// about. canEditTags stays unset, which sends the edit entry through the canEdit fallback. The
// moderation status is left at its default, which the tests count on being listed.
MarketplaceModel ownedBy(std::optional<std::string> owner) {
  MarketplaceModel model;
  model.id = "seed-001";
  model.ownerUserID = std::move(owner);
  model.permissions = {.canEdit = true, .canDelete = true, .canShare = true, .canLike = true,
                       .canReport = true, .canSharePublicLink = true, .canEditTags = std::nullopt};
  return model;
}

// Keeps the entries' order, so comparisons with the result check the sequence of the menu as well
// as its contents.
std::vector<MenuAction> actions(const OverflowMenu& menu) {
  std::vector<MenuAction> out;
  for (const MenuEntry& entry : menu.entries) out.push_back(entry.action);
  return out;
}

// The model in the table always belongs to ada, and only the viewer and the situation vary. The
// administrator gets the report entry too, because a listed model without a notice is not being
// moderated and root is not its owner.
TEST(MarketplaceDetailModel, TheOverflowMenuFollowsTheViewerAndTheServersPermissions) {
  using A = MenuAction;
  const Situation current{.permissionsCurrent = true};
  const struct {
    const char* name;
    std::optional<AppSessionUser> viewer;
    Situation situation;
    std::vector<MenuAction> shown;
  } cases[] = {
      {"owner", user("ada"), current, {A::shareLink, A::edit, A::remove}},
      {"another member reports", user("bob"), current, {A::shareLink, A::report}},
      {"an administrator edits and deletes", user("root", AppUserRole::admin), current,
       {A::shareLink, A::edit, A::remove, A::report}},
      {"signed out", std::nullopt, current, {A::shareLink, A::report}},
      // Until the record is read for this session nothing but the report is offered.
      {"permissions not yet read", user("ada"), {}, {}},
      {"another member before the read", user("bob"), {}, {A::report}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since the rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(actions(overflowMenu(ownedBy("ada"), c.viewer, c.situation)), c.shown);
  }

  // The server's word narrows the owner's menu.
  MarketplaceModel narrowed = ownedBy("ada");
  // Each of the three changes removes one entry: an unset public link counts as refused,
  // canEditTags false overrides the canEdit that is still true, and canDelete false drops
  // deletion. The owner has no report entry either, so the menu ends up empty.
  narrowed.permissions.canSharePublicLink.reset();
  narrowed.permissions.canEditTags = false;
  narrowed.permissions.canDelete = false;
  EXPECT_TRUE(actions(overflowMenu(narrowed, user("ada"), current)).empty());
  // Tags follow the edit permission when the server does not name them.
  narrowed.permissions.canEditTags.reset();
  // With canEditTags unset again canEdit decides, and the edit entry alone returns; sharing and
  // deletion stay withdrawn.
  EXPECT_EQ(actions(overflowMenu(narrowed, user("ada"), current)), std::vector<A>{A::edit});
}

TEST(MarketplaceDetailModel, DeletionIsDangerAndWaitsWhileOneRuns) {
  // The menu is held in a local because the iterator found below points into its entries.
  const OverflowMenu menu = overflowMenu(ownedBy("ada"), user("ada"), {.permissionsCurrent = true, .deleting = true});
  const auto remove = std::find_if(menu.entries.begin(), menu.entries.end(),
                                   [](const MenuEntry& e) { return e.action == MenuAction::remove; });
  // Must stop the test here, since the following lines dereference the iterator.
  ASSERT_NE(remove, menu.entries.end());
  EXPECT_TRUE(remove->danger);
  EXPECT_FALSE(remove->enabled);
  EXPECT_EQ(remove->labelKey, "market.detail.deleteFromMarketplace");
  EXPECT_TRUE(editorCanDelete(ownedBy("ada"), user("ada"), {.permissionsCurrent = true}));
  // The fixture grants canDelete, so bob is refused purely for being neither owner nor
  // administrator.
  EXPECT_FALSE(editorCanDelete(ownedBy("ada"), user("bob"), {.permissionsCurrent = true}));
  // The owner is refused as well while the permissions have not been read.
  EXPECT_FALSE(editorCanDelete(ownedBy("ada"), user("ada"), {}));
}

TEST(MarketplaceDetailModel, AReportGoesInTheAppOnlyForAnAccountThatMayAndHasNot) {
  const Situation current{.permissionsCurrent = true};
  // Returns a copy because the menu is a temporary that ends with the loop. The copied entry's
  // views stay valid, as they refer to string literals.
  const auto reportEntry = [](const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                              const Situation& situation) -> std::optional<MenuEntry> {
    for (const MenuEntry& e : overflowMenu(model, viewer, situation).entries) {
      if (e.action == MenuAction::report) return e;
    }
    return std::nullopt;
  };
  // The two variants each break one condition of in-app reporting and leave the others met, so a
  // failing row points at a single rule.
  MarketplaceModel reported = ownedBy("ada");
  reported.viewerHasReported = true;
  MarketplaceModel refused = ownedBy("ada");
  refused.permissions.canReport = false;
  const struct {
    const char* name;
    MarketplaceModel model;
    std::optional<AppSessionUser> viewer;
    Situation situation;
    bool inApp;
  } cases[] = {
      {"member", ownedBy("ada"), user("bob"), current, true},
      {"guest: the web site", ownedBy("ada"), user("g", AppUserRole::guest, true), current, false},
      {"signed out: the web site", ownedBy("ada"), std::nullopt, current, false},
      {"already reported", reported, user("bob"), current, false},
      {"the server refuses", refused, user("bob"), current, false},
      {"before the read", ownedBy("ada"), user("bob"), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = reportEntry(c.model, c.viewer, c.situation);
    // The entry must exist in every row, including the refused ones: what changes is where the
    // report goes, not whether it is offered.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->reportsInApp, c.inApp);
  }
  // A model under moderation has no report entry.
  MarketplaceModel quarantined = ownedBy("ada");
  // Bob is no administrator, so the entry disappears here because of the status itself and not
  // because the menu is in moderation.
  quarantined.moderationStatus = MarketplaceModerationStatus::quarantined;
  EXPECT_FALSE(reportEntry(quarantined, user("bob"), current));
}

TEST(MarketplaceDetailModel, AnAdministratorModeratesAModelThatIsNotListedOrANotice) {
  MarketplaceModel listed = ownedBy("ada");
  MarketplaceModel removed = ownedBy("ada");
  removed.moderationStatus = MarketplaceModerationStatus::removed;
  const auto admin = user("root", AppUserRole::admin);
  // A listed model needs the notice flag before an administrator moderates it, while a removed one
  // needs no flag.
  EXPECT_FALSE(isModerating(listed, admin, {}));
  EXPECT_TRUE(isModerating(listed, admin, {.reviewingNotice = true}));
  EXPECT_TRUE(isModerating(removed, admin, {}));
  // Owning a removed model gives no moderating role.
  EXPECT_FALSE(isModerating(removed, user("ada"), {}));
  EXPECT_TRUE(usesReviewAccess(listed, admin, {.inAdminWorkspace = true}));
  // The workspace flag alone grants nothing; the viewer must be an administrator too.
  EXPECT_FALSE(usesReviewAccess(listed, user("bob"), {.inAdminWorkspace = true}));

  // In moderation the menu and library button go, and the details button names the status.
  EXPECT_FALSE(overflowMenu(removed, admin, {.permissionsCurrent = true}).visible);
  const ActionRow row = actionRow(removed, admin, {.permissionsCurrent = true});
  EXPECT_FALSE(row.libraryVisible);
  EXPECT_EQ(row.detailsLabelKey, "market.moderation.removed");
  EXPECT_EQ(row.detailsSymbol, "trash");
  // The same administrator on a listed model without a notice gets the ordinary row, which shows
  // that the role alone does not switch the layout.
  const ActionRow plain = actionRow(listed, admin, {.permissionsCurrent = true});
  EXPECT_TRUE(plain.libraryVisible);
  EXPECT_EQ(plain.detailsLabelKey, "model.detail.details");
}

// The label follows inLibrary alone, while the enabled state also depends on the viewer and on a
// running download. The last row has no viewer and is still enabled, because opening skips the
// account check.
TEST(MarketplaceDetailModel, TheLibraryButtonAddsOrOpens) {
  const MarketplaceModel model = ownedBy("ada");
  const struct {
    const char* name;
    std::optional<AppSessionUser> viewer;
    Situation situation;
    std::string_view label;
    bool enabled;
  } cases[] = {
      {"member adds", user("bob"), {}, "market.detail.addMyModels", true},
      {"while downloading", user("bob"), {.downloading = true}, "market.detail.addMyModels", false},
      {"guest may not", user("g", AppUserRole::guest, true), {}, "market.detail.addMyModels", false},
      {"signed out", std::nullopt, {}, "market.detail.addMyModels", false},
      {"in the library: opens, even signed out", std::nullopt, {.inLibrary = true},
       "market.detail.openMyModels", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ActionRow row = actionRow(model, c.viewer, c.situation);
    EXPECT_EQ(row.libraryLabelKey, c.label);
    EXPECT_EQ(row.libraryEnabled, c.enabled);
  }
  // The default situation has permissionsCurrent false, so this also pins that liking does not
  // wait for the record to be read.
  EXPECT_TRUE(likeEnabled(model, {}));
  EXPECT_FALSE(likeEnabled(model, {.updatingLike = true}));
}

TEST(MarketplaceDetailModel, TheEmbeddedReviewOffersThePanelOnlyForAnUnreportedScreenedUpload) {
  MarketplaceModel screened = ownedBy("ada");
  screened.moderationStatus = MarketplaceModerationStatus::quarantined;
  // Only the presence of a reason matters to reviewArea; its text is not looked at.
  screened.uploadReviewReason = "nsfw";
  // Copied after the status and reason are set, so the two models differ in nothing but the report
  // count.
  MarketplaceModel reported = screened;
  reported.reportCount = 2;
  const auto admin = user("root", AppUserRole::admin);
  const Situation current{.permissionsCurrent = true};
  // The failed read yields no note, because a status is named only from a current record. The
  // non-administrator row uses the same model as the first one and must come back with nothing
  // shown.
  const struct {
    const char* name;
    MarketplaceModel model;
    std::optional<AppSessionUser> viewer;
    Situation situation;
    bool panel;
    std::string_view note;
    bool retry;
  } cases[] = {
      {"screened upload", screened, admin, current, true, "", false},
      {"with reports: the inbox", reported, admin, current, false, "admin.upload.openReports", false},
      {"decided: its status", ownedBy("ada"), admin, current, false, "filters.moderation.public", false},
      {"the read failed: retry", screened, admin, {.permissionsFailed = true}, false, "", true},
      {"not an administrator", screened, user("bob"), current, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReviewArea area = reviewArea(c.model, c.viewer, c.situation);
    EXPECT_EQ(area.panelVisible, c.panel);
    EXPECT_EQ(area.noteKey, c.note);
    EXPECT_EQ(area.retryVisible, c.retry);
  }
}

}  // namespace
}  // namespace Tessaria
