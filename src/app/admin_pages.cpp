#include "app/admin_pages.hpp"

#include "account/session_store.hpp"
#include "app/tab_host.hpp"
#include "marketplace/client/marketplace_user_records.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/statistics_view.hpp"
#include "marketplace/views/support_desk_view.hpp"

namespace tessaria {
namespace {

// The signed-in administrator's session token; none for anyone else.
std::function<std::optional<std::string>()> adminToken(UserSessionStore& session) {
  return [&session]() -> std::optional<std::string> {
    const auto& user = session.currentUser();
    if (!isAdministrator(user)) return std::nullopt;
    return user->sessionToken;
  };
}

QWidget* supportPage(const AdminPageServices& services, std::string_view languageCode) {
  return new SupportDeskView(SupportDeskView::Services{
      services.store, adminToken(services.session), std::string(languageCode),
      [open = services.openPublisherProfile](const MarketplaceUserProfile& profile) {
        if (open) open(profile.id);
      }});
}

// The moderation history: a model opens on the home tab, a profile over the window.
QWidget* moderationHistoryPage(const AdminPageServices& services, std::string_view languageCode) {
  const std::string code(languageCode);
  return new ModerationHistoryView(ModerationHistoryServices{
      services.store, services.session, [code] { return code; },
      [open = services.openMarketplaceModel](const MarketplaceModel& model) {
        if (open) open(model.id);
      },
      [open = services.openPublisherProfile](const MarketplaceUserProfile& profile) {
        if (open) open(profile.id);
      },
      {}, services.uiThread});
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
}

}  // namespace tessaria
