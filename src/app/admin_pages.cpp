#include "app/admin_pages.hpp"

#include "app/tab_host.hpp"
#include "marketplace/views/admin/statistics_view.hpp"

namespace tessaria {

namespace {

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
  host.setPageFactory(AppTab::statistics,
                      [services](std::string_view code) { return statisticsPage(services, code); });
}

}  // namespace tessaria
