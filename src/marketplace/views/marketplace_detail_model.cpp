/*
 * Turns a model record, an optional viewer and the screen's Situation into what the detail screen
 * may offer, computed afresh on each call with no state kept between calls. The role questions
 * feed isModerating and editorCanDelete, and the functions that build the menu, the action row and
 * the review area combine those answers with the model's permissions. Text leaves as localization
 * keys and symbol names, so translating is left to the caller. A viewer who is absent is an
 * ordinary input here and counts as no administrator.
 */
#include "marketplace/views/marketplace_detail_model.hpp"

namespace Tessaria {

namespace MarketplaceViews {

// The returned views point at string literals, so a look can be kept for as long as the caller
// likes. The listed status leaves the switch and takes the public look at the end, as would a
// value outside the enumerators.
ModerationStatusLook moderationStatusLook(MarketplaceModerationStatus status) {
  using MarketplaceAdmin::Tint;
  switch (status) {
    case MarketplaceModerationStatus::listed: break;
    case MarketplaceModerationStatus::quarantined:
      return {"market.moderation.quarantined", "shield.lefthalf.filled", Tint::orange};
    case MarketplaceModerationStatus::removed:
      return {"market.moderation.removed", "trash", Tint::red};
  }
  return {"filters.moderation.public", "checkmark.shield", Tint::green};
}

}  // namespace MarketplaceViews

namespace MarketplaceDetail {

bool isAdmin(const std::optional<AppSessionUser>& viewer) {
  return viewer && viewer->role == AppUserRole::admin;
}

bool isOwner(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer) {
  const std::optional<std::string> id = viewer ? std::optional(viewer->userID) : std::nullopt;
  return model.ownerUserID == id;
}

// The early return is what allows viewer to be dereferenced below. A model without an owner
// matches no user ID, so only an administrator passes for it.
bool isOwnerOrAdmin(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer) {
  if (!viewer) return false;
  return (model.ownerUserID && *model.ownerUserID == viewer->userID) || isAdmin(viewer);
}

// The administrator check covers both alternatives: an owner looking at their own quarantined
// model is not moderating it.
bool isModerating(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                  const Situation& situation) {
  return isAdmin(viewer) &&
         (situation.reviewingNotice || model.moderationStatus != MarketplaceModerationStatus::listed);
}

// Wider than isModerating: in the administrators' workspace a listed model with no notice is read
// this way too.
bool usesReviewAccess(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                      const Situation& situation) {
  return isModerating(model, viewer, situation) || (situation.inAdminWorkspace && isAdmin(viewer));
}

// Also decides the menu's delete entry, so editor and menu agree. A deletion in progress does not
// change this answer; it only disables the entry.
bool editorCanDelete(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                     const Situation& situation) {
  return situation.permissionsCurrent && model.permissions.canDelete && isOwnerOrAdmin(model, viewer);
}

bool likeEnabled(const MarketplaceModel& model, const Situation& situation) {
  return !situation.updatingLike && model.permissions.canLike;
}

OverflowMenu overflowMenu(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                          const Situation& situation) {
  OverflowMenu menu;
  const bool current = situation.permissionsCurrent;
  const MarketplaceModelPermissions& allowed = model.permissions;
  if (current && allowed.canSharePublicLink.value_or(false)) {
    menu.entries.push_back({.action = MenuAction::shareLink, .symbol = "square.and.arrow.up",
                            .labelKey = "market.detail.shareLink"});
  }
  // An explicit canEditTags wins in both directions, and canEdit counts only when it is absent:
  // false with canEdit true gives no entry.
  if (current && allowed.canEditTags.value_or(allowed.canEdit) && isOwnerOrAdmin(model, viewer)) {
    menu.entries.push_back({.action = MenuAction::edit, .symbol = "pencil", .labelKey = "market.detail.edit"});
  }
  if (editorCanDelete(model, viewer, situation)) {
    menu.entries.push_back({.action = MenuAction::remove, .symbol = "trash",
                            .labelKey = "market.detail.deleteFromMarketplace", .danger = true,
                            .enabled = !situation.deleting});
  }
  // Anyone but the owner may report a listed model.
  const bool moderating = isModerating(model, viewer, situation);
  const bool showsReport = !moderating && model.moderationStatus == MarketplaceModerationStatus::listed &&
                           (!viewer || !model.ownerUserID || *model.ownerUserID != viewer->userID);
  // Missing permission does not drop the report entry, it only clears reportsInApp. A signed-out
  // viewer therefore still gets one.
  if (showsReport) {
    const bool inApp = current && viewer && !viewer->isGuest && allowed.canReport && !model.viewerHasReported;
    menu.entries.push_back({.action = MenuAction::report, .symbol = "flag", .labelKey = "market.detail.report",
                            .reportsInApp = inApp});
  }
  // The entries are filled in moderation as well, so a caller must read visible and not infer it
  // from an empty list.
  menu.visible = !moderating;
  return menu;
}

ActionRow actionRow(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                    const Situation& situation) {
  ActionRow row;
  const bool canDownload = viewer && viewer->role != AppUserRole::guest && !viewer->isGuest;
  row.libraryLabelKey = situation.inLibrary ? "market.detail.openMyModels" : "market.detail.addMyModels";
  row.librarySymbol = situation.inLibrary ? "square.stack.3d.up" : "arrow.down.circle";
  // Opening a model already in the library needs neither an account nor an idle download; only
  // adding one does.
  row.libraryEnabled = situation.inLibrary || (!situation.downloading && canDownload);
  const bool moderating = isModerating(model, viewer, situation);
  row.libraryVisible = !moderating;
  const MarketplaceViews::ModerationStatusLook look =
      MarketplaceViews::moderationStatusLook(model.moderationStatus);
  // A notice about a listed model counts as moderating, so the button then carries the public
  // title and not the plain details label.
  row.detailsLabelKey = moderating ? look.titleKey : "model.detail.details";
  row.detailsSymbol = moderating ? look.symbol : "info.circle";
  return row;
}

ReviewArea reviewArea(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                      const Situation& situation) {
  ReviewArea area;
  const bool current = situation.permissionsCurrent;
  // A quarantined model without an upload review reason is not reviewable, so an administrator
  // sees its status title as the note. With a reason, zero reports open the panel and two reports
  // give the open-reports note.
  const bool reviewable = current && model.moderationStatus == MarketplaceModerationStatus::quarantined &&
                          model.uploadReviewReason.has_value();
  const bool admin = isAdmin(viewer);
  area.panelVisible = admin && reviewable && model.reportCount == 0;
  // Reports go through the reports inbox; a decided or unknown state shows its status.
  if (admin && reviewable && model.reportCount != 0) {
    area.noteKey = "admin.upload.openReports";
  } else if (admin && !reviewable && current) {
    area.noteKey = MarketplaceViews::moderationStatusLook(model.moderationStatus).titleKey;
  }
  // Retry once the model's record could not be read.
  area.retryVisible = admin && !current && situation.permissionsFailed;
  return area;
}

}  // namespace MarketplaceDetail

}  // namespace Tessaria
