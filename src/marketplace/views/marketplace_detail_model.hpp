// What the marketplace's model screen offers a viewer, without Qt: who the viewer is to the model
// (owner, administrator, moderator), which entries its overflow menu holds and whether each is
// enabled, what the library button and the details button say, and what the embedded upload
// review shows. The screen draws what these rules answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"

namespace Tessaria {

namespace MarketplaceViews {

// How the detail names a moderation status: its title key, symbol and tint.
struct ModerationStatusLook {
  std::string_view titleKey;
  std::string_view symbol;
  MarketplaceAdmin::Tint tint;
};
ModerationStatusLook moderationStatusLook(MarketplaceModerationStatus status);

}  // namespace MarketplaceViews

namespace MarketplaceDetail {

// The screen's state the rules read beside the model and the viewer.
struct Situation {
  // The model's record and the viewer's permissions were read for this model and session.
  bool permissionsCurrent = false;
  // The last read of the record failed.
  bool permissionsFailed = false;
  // The screen sits in the administrators' workspace, or reviews a notice about the model.
  bool inAdminWorkspace = false;
  bool reviewingNotice = false;
  bool deleting = false;
  bool downloading = false;
  bool updatingLike = false;
  // The model is in the viewer's library (downloaded).
  bool inLibrary = false;
};

bool isAdmin(const std::optional<AppSessionUser>& viewer);
bool isOwner(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer);
bool isOwnerOrAdmin(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer);
// An administrator looking at a model that is not listed, or at a notice about it: the review
// panel takes the place of the ordinary actions.
bool isModerating(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                  const Situation& situation);
// The record is read with the moderator's access.
bool usesReviewAccess(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                      const Situation& situation);
// The editor offers deletion.
bool editorCanDelete(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                     const Situation& situation);
bool likeEnabled(const MarketplaceModel& model, const Situation& situation);

enum class MenuAction { shareLink, edit, remove, report };
struct MenuEntry {
  MenuAction action;
  std::string_view symbol;
  std::string_view labelKey;
  bool danger = false;
  bool enabled = true;
  // Reporting: in the app (a signed-in account that may and has not yet), else the legal notice
  // on the web site.
  bool reportsInApp = false;
};
struct OverflowMenu {
  std::vector<MenuEntry> entries;
  bool visible = true;
};
OverflowMenu overflowMenu(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                          const Situation& situation);

// The standard layout's action row.
struct ActionRow {
  std::string_view libraryLabelKey;
  std::string_view librarySymbol;
  bool libraryEnabled = false;
  bool libraryVisible = true;
  // In moderation the details button names the model's status.
  std::string_view detailsLabelKey;
  std::string_view detailsSymbol;
};
ActionRow actionRow(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                    const Situation& situation);

// The embedded upload review's status area.
struct ReviewArea {
  bool panelVisible = false;
  // Why the panel is not offered, as a text key; empty for none.
  std::string_view noteKey;
  bool retryVisible = false;
};
ReviewArea reviewArea(const MarketplaceModel& model, const std::optional<AppSessionUser>& viewer,
                      const Situation& situation);

}  // namespace MarketplaceDetail

}  // namespace Tessaria
