#include "app/admin_pages.hpp"

#include "app/tab_host.hpp"

namespace tessaria {

void registerAdminPages(TabHost& host, const AdminPageServices& services) {
  // Each administrators' tab registers its page here; a tab without one shows its plain page.
  static_cast<void>(host);
  static_cast<void>(services);
}

}  // namespace tessaria
