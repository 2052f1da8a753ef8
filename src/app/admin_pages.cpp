#include "app/admin_pages.hpp"

#include <QImage>
#include <QPointer>
#include <cstdlib>
#include <memory>

#include "account/session_store.hpp"
#include "app/admin_workspace.hpp"
#include "app/tab_host.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/origin_check.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "marketplace/views/support_desk_rules.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {
namespace {

// The signed-in administrator's session token while the account the page is built for is signed
// in; none for anyone else, so that what a page of the account before still does (an answer that
// reloads, a decision it sends) goes out for nobody.
std::function<std::optional<std::string>()> adminToken(UserSessionStore& session) {
  const std::optional<AppSessionUser>& builder = session.currentUser();
  return [&session, account = builder ? std::optional(builder->userID) : std::nullopt]() -> std::optional<std::string> {
    const auto& user = session.currentUser();
    if (!isAdministrator(user) || user->userID != account) return std::nullopt;
    return user->sessionToken;
  };
}

// The page of one administrators' tab as last built. A profile that covers the window outlives a
// new build of the page (another language or scheme), so whatever it opens goes to the page of
// the moment, never to the one it was opened from.
struct TabPage {
  QPointer<AdminWorkspace> workspace;
  QPointer<QWidget> screen;
};
using TabPageSlot = std::shared_ptr<TabPage>;

// How the tab of `slot` opens a model: over its screen, or on the home tab when the window makes
// no detail for the workspace.
std::function<void(const MarketplaceModel&, bool reviewingNotice)> modelOpener(const AdminPageServices& services,
                                                                               const TabPageSlot& slot,
                                                                               bool moderatorView = true) {
  if (moderatorView ? !services.makeAdminModelDetail : !services.makeModelDetail) {
    return [open = services.openMarketplaceModel](const MarketplaceModel& model, bool) {
      if (open) open(model.id);
    };
  }
  return [slot](const MarketplaceModel& model, bool reviewingNotice) {
    if (slot->workspace) slot->workspace->openModel(model, reviewingNotice);
  };
}

// A tab's frame in which the models its screen opens show over it: as the moderator sees them
// (`moderatorView`), or as anyone else does. A model chosen on the publisher's profile of a
// detail there takes the detail's place on the same tab, in the same view, in the notice review
// when `reviewsNotice` says so for it.
AdminWorkspace* adminWorkspace(const AdminPageServices& services, const TabPageSlot& slot,
                               bool moderatorView = true,
                               std::function<bool(const MarketplaceModel&)> reviewsNotice = {}) {
  auto openOther = [open = modelOpener(services, slot, moderatorView),
                    reviewsNotice = std::move(reviewsNotice)](const MarketplaceModel& model) {
    open(model, reviewsNotice && reviewsNotice(model));
  };
  AdminWorkspace::MakeDetail make;
  if (moderatorView && services.makeAdminModelDetail) {
    make = [admin = services.makeAdminModelDetail, openOther](const MarketplaceModel& model, bool reviewingNotice,
                                                              std::function<void()> close) {
      return admin(model, reviewingNotice, {.close = std::move(close), .openOther = openOther});
    };
  } else if (!moderatorView && services.makeModelDetail) {
    make = [plain = services.makeModelDetail, openOther](const MarketplaceModel& model, bool,
                                                         std::function<void()> close) {
      return plain(model, {.close = std::move(close), .openOther = openOther});
    };
  }
  auto* workspace = new AdminWorkspace(std::move(make), adminToken(services.session));
  slot->workspace = workspace;
  return workspace;
}

// Shows a profile over the window whose chosen model opens in the tab's workspace, in the notice
// review when `reviewsNotice` says so for it; `updated` hears of each profile the server returns.
void showProfile(const AdminPageServices& services, const MarketplaceUserProfile& profile,
                 std::function<void(const MarketplaceModel&, bool)> open,
                 std::function<bool(const MarketplaceModel&)> reviewsNotice,
                 std::function<void(const MarketplaceUserProfile&)> updated = {}) {
  if (!services.showPublisherProfile) {
    if (services.openPublisherProfile) services.openPublisherProfile(profile.id);
    return;
  }
  services.showPublisherProfile(
      profile, {.onProfileUpdated = std::move(updated),
                .onModelSelected = [open = std::move(open), reviewsNotice = std::move(reviewsNotice)](
                                       const MarketplaceModel& model) {
                  open(model, reviewsNotice && reviewsNotice(model));
                },
                .onClosed = {}});
}

// The support desk: the model a request names opens over it, in the notice review for the model
// of a legal notice; so does a model chosen on the requester's profile.
QWidget* supportPage(const AdminPageServices& services, std::string_view languageCode, const TabPageSlot& slot) {
  // The request on the desk (under the profile or the detail that chooses the model) decides
  // which model is its notice's.
  auto reviewsNotice = [slot](const MarketplaceModel& model) {
    auto* desk = dynamic_cast<SupportDeskView*>(slot->screen.data());
    return desk && desk->detail() && SupportDesk::reviewsNotice(desk->detail()->request(), model.id);
  };
  AdminWorkspace* workspace = adminWorkspace(services, slot, true, reviewsNotice);
  auto* desk = new SupportDeskView(SupportDeskView::Services{
      services.store, adminToken(services.session), std::string(languageCode),
      [services, slot, reviewsNotice](const MarketplaceUserProfile& profile) {
        showProfile(services, profile, modelOpener(services, slot), reviewsNotice);
      },
      {}, modelOpener(services, slot)});
  slot->screen = desk;
  workspace->setScreen(desk);
  return workspace;
}

// The moderation history: a model opens over it, also one chosen on a linked person's profile.
QWidget* moderationHistoryPage(const AdminPageServices& services, std::string_view languageCode,
                               const TabPageSlot& slot) {
  const std::string code(languageCode);
  AdminWorkspace* workspace = adminWorkspace(services, slot);
  auto* history = new ModerationHistoryView(ModerationHistoryServices{
      services.store, services.session, [code] { return code; },
      [open = modelOpener(services, slot)](const MarketplaceModel& model) { open(model, false); },
      [services, slot](const MarketplaceUserProfile& profile) {
        showProfile(services, profile, modelOpener(services, slot), {});
      },
      services.makeUploadReviewDetail, services.uiThread});
  slot->screen = history;
  workspace->setScreen(history);
  return workspace;
}

// The dashboard: a listed model opens over it, as anyone sees it; its back button and its
// deletion lead back to the figures.
QWidget* statisticsPage(const AdminPageServices& services, std::string_view languageCode, const TabPageSlot& slot) {
  AdminWorkspace* workspace = adminWorkspace(services, slot, false);
  auto* view = new StatisticsView(StatisticsView::Services{
      .store = services.store,
      .session = services.session,
      .uiThread = services.uiThread,
      .languageCode = std::string(languageCode),
      .openModel =
          [open = modelOpener(services, slot, false)](const MarketplaceModel& model) { open(model, false); },
  });
  slot->screen = view;
  workspace->setScreen(view);
  return workspace;
}

// The users tab: the user list, whose cards open the account's profile over the window; a change
// made there reloads the list, and a model chosen there opens over the list, as anyone sees it.
QWidget* usersPage(const AdminPageServices& services, std::string_view languageCode, const TabPageSlot& slot) {
  AdminWorkspace* workspace = adminWorkspace(services, slot, false);
  auto* view = new AdminUsersView(AdminUsersView::Services{
      .store = services.store,
      .viewer = [&session = services.session] { return session.currentUser(); },
      .languageCode = std::string(languageCode),
      .openProfile = {},
  });
  view->setOpenProfile([services, slot](const MarketplaceUserProfile& profile) {
    showProfile(services, profile, modelOpener(services, slot, false), {}, [slot](const MarketplaceUserProfile&) {
      if (auto* list = dynamic_cast<AdminUsersView*>(slot->screen.data())) list->reload();
    });
  });
  slot->screen = view;
  workspace->setScreen(view);
  view->reload();
  return workspace;
}

// The outside model site's search page of the upload and licence checks: its setting or
// environment variable, else the public site.
std::optional<std::string> modelSiteSearchPage(const UserDefaults& defaults) {
  return OriginCheck::searchPage(OriginCheck::modelSiteURL(
      defaults, [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
      }));
}

// The report inbox with the upload review queue, and the details they open.
TabHost::PageFactory reportsPage(const AdminPageServices& services) {
  return [services, slot = std::make_shared<TabPage>()](std::string_view languageCode) -> QWidget* {
    const std::string code(languageCode);
    // The page's covers load on threads of their own, which end with the page.
    auto covers = std::make_shared<MarketplaceCoverImages>(services.store.covers(), services.uiThread);
    auto loadCover = [covers](const MarketplaceModel& model, const std::string& token,
                              std::function<void(const QImage&)> arrived) {
      covers->load(model, token.empty() ? std::nullopt : std::optional<std::string>(token),
                   std::move(arrived));
    };
    // A report's model opens over the reports.
    AdminWorkspace* workspace = adminWorkspace(services, slot);
    workspace->setScreen(new ReportsScreen(ReportsScreenServices{
        services.store, services.session, [code] { return code; }, modelSiteSearchPage(services.defaults),
        services.openURL, services.openMarketplaceModel, {}, std::move(loadCover),
        services.makeUploadReviewDetail,
        [open = modelOpener(services, slot)](const MarketplaceModel& model) { open(model, false); }}));
    return workspace;
  };
}

}  // namespace

void registerAdminPages(TabHost& host, const AdminPageServices& services) {
  // Each administrators' tab registers its page here; a tab without one shows its plain page.
  const auto page = [&services](QWidget* (*make)(const AdminPageServices&, std::string_view, const TabPageSlot&)) {
    return [services, make, slot = std::make_shared<TabPage>()](std::string_view languageCode) {
      return make(services, languageCode, slot);
    };
  };
  host.setPageFactory(AppTab::adminSupport, page(supportPage));
  host.setPageFactory(AppTab::adminHistory, page(moderationHistoryPage));
  host.setPageFactory(AppTab::statistics, page(statisticsPage));
  host.setPageFactory(AppTab::adminUsers, page(usersPage));
  host.setPageFactory(AppTab::adminReports, reportsPage(services));
}

}  // namespace Tessaria
