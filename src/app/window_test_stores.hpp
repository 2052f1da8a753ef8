// The stores a window test makes its MainWindow from, in a scratch folder of the test's own (the
// light scheme as the system's, the local user signed in), and the administrator's sign-in.
#pragma once

#include <string_view>

#include "account/session_store.hpp"
#include "app/app_test_support.hpp"
#include "app/theme_store.hpp"
#include "conversion/conversion_services.hpp"
#include "localization/language_store.hpp"
#include "platform/user_defaults.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria::TestingSupport {

class WindowTestStores {
 protected:
  explicit WindowTestStores(std::string_view folderPrefix) : folder_(folderPrefix) {}

  // A switch of language as the settings panel makes it: the store first, then the window.
  template <class Window>
  void switchLanguage(Window& window, AppLanguageStore::AppLanguage language) {
    languageStore_.setLanguage(language);
    window.languageChanged();
  }

  // The local user, signed in as an administrator.
  void signInAdministrator() {
    AppSessionUser admin = LocalSessionStore::localUser(false);
    admin.role = AppUserRole::admin;
    session_.signIn(admin);
  }

  ScratchFolder folder_;
  UserDefaults defaults_{folder_.path() / "defaults.json"};
  AppThemeStore themeStore_{defaults_, [] { return ColorScheme::light; }};
  AppLanguageStore languageStore_{defaults_};
  LocalSessionStore session_{LocalSessionStore::localUser(false)};
  ModelExportService::ConversionServices conversions_{testTaskRunner()};
  WindowServices window_{defaults_};
};

}  // namespace Tessaria::TestingSupport
