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
#include "marketplace/views/support_desk_view.hpp"
#include "platform/user_defaults.hpp"

namespace Tessaria {
namespace {

// The signed-in administrator's session token; none for anyone else.
std::function<std::optional<std::string>()> adminToken(UserSessionStore& session) {
  return [&session]() -> std::optional<std::string> {
    const auto& user = session.currentUser();
    if (!isAdministrator(user)) return std::nullopt;
    return user->sessionToken;
  };
}

// A tab's frame in which the models its screen opens show over it, as the moderator sees them.
AdminWorkspace* adminWorkspace(const AdminPageServices& services) {
  return new AdminWorkspace(services.makeAdminModelDetail, adminToken(services.session));
}

// How the screen in `workspace` opens a model: over itself, or on the home tab when the window
// makes no detail for the workspace.
std::function<void(const MarketplaceModel&, bool reviewingNotice)> modelOpener(const AdminPageServices& services,
                                                                               AdminWorkspace* workspace) {
  if (!services.makeAdminModelDetail) {
    return [open = services.openMarketplaceModel](const MarketplaceModel& model, bool) {
      if (open) open(model.id);
    };
  }
  return [frame = QPointer<AdminWorkspace>(workspace)](const MarketplaceModel& model, bool reviewingNotice) {
    if (frame) frame->openModel(model, reviewingNotice);
  };
}

// The support desk: the model a request names opens over it, in the notice review for the model
// of a legal notice.
QWidget* supportPage(const AdminPageServices& services, std::string_view languageCode) {
  AdminWorkspace* workspace = adminWorkspace(services);
  workspace->setScreen(new SupportDeskView(SupportDeskView::Services{
      services.store, adminToken(services.session), std::string(languageCode),
      [open = services.openPublisherProfile](const MarketplaceUserProfile& profile) {
        if (open) open(profile.id);
      },
      {}, modelOpener(services, workspace)}));
  return workspace;
}

// The moderation history: a model opens over it, a profile over the window.
QWidget* moderationHistoryPage(const AdminPageServices& services, std::string_view languageCode) {
  const std::string code(languageCode);
  AdminWorkspace* workspace = adminWorkspace(services);
  workspace->setScreen(new ModerationHistoryView(ModerationHistoryServices{
      services.store, services.session, [code] { return code; },
      [open = modelOpener(services, workspace)](const MarketplaceModel& model) { open(model, false); },
      [open = services.openPublisherProfile](const MarketplaceUserProfile& profile) {
        if (open) open(profile.id);
      },
      services.makeUploadReviewDetail, services.uiThread}));
  return workspace;
}

QWidget* statisticsPage(const AdminPageServices& services, std::string_view languageCode) {
  return new StatisticsView(StatisticsView::Services{
      .store = services.store,
      .session = services.session,
      .uiThread = services.uiThread,
      .languageCode = std::string(languageCode),
      .openModel =
          [open = services.openMarketplaceModel](const MarketplaceModel& model) {
            if (open) open(model.id);
          },
  });
}

// The users tab: the user list, whose cards open the account's profile over the window; a change
// made there reloads the list, and a model chosen there opens on the home tab.
QWidget* usersPage(const AdminPageServices& services, std::string_view languageCode) {
  auto* view = new AdminUsersView(AdminUsersView::Services{
      .store = services.store,
      .viewer = [&session = services.session] { return session.currentUser(); },
      .languageCode = std::string(languageCode),
      .openProfile = {},
  });
  QPointer<AdminUsersView> list(view);
  view->setOpenProfile([services, list](const MarketplaceUserProfile& profile) {
    if (!services.showPublisherProfile) return;
    services.showPublisherProfile(
        profile, {.onProfileUpdated =
                      [list](const MarketplaceUserProfile&) {
                        if (list) list->reload();
                      },
                  .onModelSelected =
                      [services](const MarketplaceModel& model) {
                        if (services.openMarketplaceModel) services.openMarketplaceModel(model.id);
                      }});
  });
  view->reload();
  return view;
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
  return [services](std::string_view languageCode) -> QWidget* {
    const std::string code(languageCode);
    // The page's covers load on threads of their own, which end with the page.
    auto covers = std::make_shared<MarketplaceCoverImages>(services.store.covers(), services.uiThread);
    auto loadCover = [covers](const MarketplaceModel& model, const std::string& token,
                              std::function<void(const QImage&)> arrived) {
      covers->load(model, token.empty() ? std::nullopt : std::optional<std::string>(token),
                   std::move(arrived));
    };
    // A report's model opens over the reports.
    AdminWorkspace* workspace = adminWorkspace(services);
    workspace->setScreen(new ReportsScreen(ReportsScreenServices{
        services.store, services.session, [code] { return code; }, modelSiteSearchPage(services.defaults),
        services.openURL, services.openMarketplaceModel, {}, std::move(loadCover),
        services.makeUploadReviewDetail,
        [open = modelOpener(services, workspace)](const MarketplaceModel& model) { open(model, false); }}));
    return workspace;
  };
}

}  // namespace

void registerAdminPages(TabHost& host, const AdminPageServices& services) {
  // Each administrators' tab registers its page here; a tab without one shows its plain page.
  host.setPageFactory(AppTab::adminSupport,
                      [services](std::string_view languageCode) { return supportPage(services, languageCode); });
  host.setPageFactory(AppTab::adminHistory, [services](std::string_view languageCode) {
    return moderationHistoryPage(services, languageCode);
  });
  host.setPageFactory(AppTab::statistics,
                      [services](std::string_view code) { return statisticsPage(services, code); });
  host.setPageFactory(AppTab::adminUsers,
                      [services](std::string_view languageCode) { return usersPage(services, languageCode); });
  host.setPageFactory(AppTab::adminReports, reportsPage(services));
}

}  // namespace Tessaria
