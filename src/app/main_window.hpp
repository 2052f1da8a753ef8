// The window of the program. While nobody is signed in the sign-in gate covers it; once a user
// is, it shows the desktop shell (sidebar, the content of the selected tab, the settings panel
// while it is open, the account button) with the pages that cover the whole window (a publisher
// profile, the world placement screen) over it, the marketplace upload sheet bounded by the
// window, and the settings command (Ctrl+,). Each window owns its router and its shell; the
// theme, language and session stores and the conversion services are the application's and
// outlive every window.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/session_store.hpp"
#include "app/admin_pages.hpp"
#include "app/app_router.hpp"
#include "app/app_services.hpp"
#include "app/app_shell.hpp"
#include "app/page_navigation.hpp"
#include "app/settings_model.hpp"
#include "app/theme_store.hpp"
#include "library/views/saved_model_detail_model.hpp"
#include "localization/language_store.hpp"

class QAction;
class QByteArray;
class QDialog;
class QMessageBox;
class QTranslator;

namespace Tessaria {

class MarketplaceStore;
struct MarketplaceModel;
struct MarketplaceDetailServices;
class UploadPreparation;
class UploadViewRenderer;
struct BlockGrid;
class WorldUndoHistoryCard;
class WorldPlacementScreen;
struct SavedModelRecord;

namespace ModelExportService {
struct ConversionServices;
}
namespace Convert {
struct ConvertViewServices;
class SavedModelLibraryBinding;
}  // namespace Convert
namespace AccountViews {
class AccountSignInView;
}
class SavedLoginStore;

class LoginGateView;
class OffscreenCoverRenderer;
class RecordWriter;
class SavedModelLibrary;
class MarketplaceLinkOpener;
class OverlayPage;
class PublisherProfileHost;
class SettingsPanel;
class SidebarView;
class TabHost;
class WindowLayout;
namespace UI {
class IconButton;
}

class MainWindow : public QMainWindow {
 public:
  // The default content size of a new window.
  static constexpr int defaultWidth = 1440;
  static constexpr int defaultHeight = 920;

  // `savedLogins`, when given, fills the sign-in form from a saved login and keeps new ones.
  MainWindow(AppThemeStore& themeStore, AppLanguageStore& languageStore, UserSessionStore& session,
             ModelExportService::ConversionServices& conversions, const AppServices& services,
             SavedLoginStore* savedLogins = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  AppRouter& router() { return *router_; }
  AppShell& shell() { return *shell_; }
  MarketplaceStore& marketplace() { return *marketplace_; }
  // Opens the marketplace model a link on the configured web site names on the home tab, once
  // someone is signed in; a link whose model the server does not know is reported, other links
  // are ignored.
  void openURL(std::string_view url);
  // Opens the settings panel, or closes it while it is open; its title says which.
  QAction* settingsAction() const { return settingsAction_; }
  // Quit: closes the window.
  QAction* quitAction() const { return quitAction_; }
  // Ctrl+1, Ctrl+2 and Ctrl+3: the Discover, Convert and My Models tabs.
  const std::vector<std::pair<AppTab, QAction*>>& tabActions() const { return tabActions_; }
  // Builds the texts again after the language changed elsewhere (another window).
  void languageChanged();
  // The window's size and place of the last run (Qt's saveGeometry), fitted with its frame as the
  // last run's desktop drew it into the free area of the screen it stood on; one saved on a
  // screen that is gone, or that Qt does not accept, leaves the first window's size. Once the
  // desktop has framed the shown window, a frame that does not stand wholly on its screen (a first
  // window's, sized before its frame was known) is fitted again.
  void restoreSavedGeometry(const QByteArray& geometry);
  // Escape: closes the page over the window or the settings panel, else returns from the detail
  // the selected tab shows over its list; false when there was nothing to leave.
  bool goBack();
  // Builds what the window was made to leave for after its first paint
  // (`AppServices::hiddenPartsAfterFirstPaint`): the shell's page that the sign-in gate covers, or
  // the gate's sign-in form while the shell shows.
  void buildHiddenParts();

  // For the tests: the parts on screen.
  LoginGateView* loginGate() const { return gate_; }
  AccountViews::AccountSignInView* signInView() const { return signIn_; }
  WindowLayout* windowLayout() const { return layout_; }
  SidebarView* sidebar() const { return sidebar_; }
  SettingsPanel* settingsPanel() const { return settingsPanel_; }
  QDialog* uploadSheet() const { return uploadSheet_; }
  const UploadPreparation& uploads() const { return *uploads_; }
  TabHost* tabHost() const { return tabHost_; }
  PublisherProfileHost* profileHost() const { return profileHost_.get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The first exposure after a show, once the desktop has framed the window.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Escape that no control inside took.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The window's frame fitted into the free area of its screen, once the desktop has framed it,
  // while the window has the size the program gave it (first or restored), not a caller's own.
  void keepFrameOnScreen();
  bool framePending_ = false;
  std::optional<QSize> ownSize_;
  // The steps of the constructor, in their order: the marketplace store and the upload helpers,
  // the tab pages, the settings panel, the window layout with the account button, the sign-in
  // gate, and the publisher profile and world placement overlays.
  void startMarketplace();
  void addTabPages(ModelExportService::ConversionServices& conversions);
  void addSettingsPanel(SavedLoginStore* savedLogins);
  // Says that the model of a link could not be opened (the text of `key`, with the link's host
  // where it names one).
  void showLinkNotice(std::string_view key, const std::string& host);
  void addWindowLayout();
  void addSignInGate();
  // The gate's sign-in form, once.
  void addSignInForm();
  void addOverlayPages();
  // The device export button of the account screens, in the language of the moment it is made;
  // `owner` is the signed-in user's id (none on the sign-in form).
  QWidget* deviceExportButton(QWidget* parent, std::optional<std::string> owner);
  // The world undo history of the settings panel and the account page, in a language.
  WorldUndoHistoryCard* worldUndoCard(QWidget* parent, std::string_view code);
  // The last steps of the constructor: the window's shortcuts, the shell with its observers, and
  // the one-pixel OpenGL widget.
  void addWindowCommands();
  void startShell();
  void addCompositionWidget();
  void refresh();
  // Before a switch of language or scheme: what every built page shows and holds, for the page
  // built again in its place (`PageNavigation`). The selected tab's successor takes it at once,
  // another tab's when it is built, and only for the account it was taken for.
  void keepPages();
  void restoreKeptPage(AppTab tab);
  void placeRoot();
  Convert::ConvertViewServices convertServices(ModelExportService::ConversionServices& conversions,
                                               std::string_view languageCode);
  QWidget* myModelsPage(ModelExportService::ConversionServices& conversions,
                        std::string_view languageCode);
  QWidget* homePage(std::string_view languageCode);
  MarketplaceDetailServices marketplaceDetailServices(const std::string& code);
  AdminPageServices adminPageServices();
  void presentSheets(std::string_view languageCode);
  // After a sign-out or a change of the signed-in account: closes every sheet, question and
  // detail of the account before (the tab pages are built afresh) and forgets its drafts.
  void forgetAccount();
  // The upload sheet goes (its state with it) without a word to the router.
  void dropUploadSheet();
  // Publish: the upload sheet for the saved model (none: the sheet chooses), or the suspension
  // notice while the account's uploads are suspended; a suspension known is asked of the server
  // first, since it may have been lifted.
  void requestUpload(std::optional<std::string> savedModelID);
  // Installs Qt's German translations while the window speaks German, and removes them otherwise.
  void applyQtTranslations(std::string_view languageCode);
  // The upload sheet's size: what it asks for, within the window less its inset.
  void boundUploadSheet();
  // What a saved model's detail says after the model went out to the marketplace.
  PublishedNotice publishedNotice(const MarketplaceModel& published) const;
  // Opens the world placement screen over the whole window for a saved model.
  void openWorldPlacement(const SavedModelRecord& record, std::shared_ptr<const BlockGrid> grid,
                          std::string_view languageCode);

  AppThemeStore& themeStore_;
  AppLanguageStore& languageStore_;
  UserSessionStore& session_;
  AppServices services_;
  // While set, the tab page under the sign-in gate and the sign-in form under the shell wait for
  // `buildHiddenParts`; each is built at once when it is to show.
  bool hiddenPartsDeferred_ = false;
  // The signed-in account's saved models; its owner follows the session.
  std::unique_ptr<SavedModelLibrary> library_;
  std::unique_ptr<RecordWriter> recordWriter_;
  // Covers of saved conversions, and the Convert road's way into the library.
  std::unique_ptr<OffscreenCoverRenderer> coverRenderer_;
  std::unique_ptr<Convert::SavedModelLibraryBinding> libraryBinding_;
  ModelExportService::ConversionServices& conversions_;
  // The window's marketplace: its store and the uploads of the library's records (an open upload
  // sheet owns its own state).
  std::unique_ptr<MarketplaceStore> marketplace_;
  std::unique_ptr<UploadPreparation> uploads_;
  std::unique_ptr<UploadViewRenderer> uploadViews_;
  // The library's observer for the open sheet's state.
  ChangeNotifier::Token uploadLibraryToken_ = 0;
  // The record last published and what its detail says, until another record's detail opens.
  std::optional<std::pair<std::string, PublishedNotice>> publishedNotice_;
  std::unique_ptr<AppRouter> router_;
  // The program's one Bedrock world store: the placement screen and the undo history share it.
  std::unique_ptr<AppShell> shell_;
  std::unique_ptr<SettingsModel> settingsModel_;
  // The publisher profile over the window (made once its page exists).
  std::unique_ptr<PublisherProfileHost> profileHost_;
  // The marketplace links given to the window, looked up once someone is signed in.
  std::unique_ptr<MarketplaceLinkOpener> linkOpener_;
  // Says that a link's model could not be opened, while it shows.
  QMessageBox* linkNotice_ = nullptr;
  ChangeNotifier::Token themeToken_ = 0;
  // A switch of scheme or language waits for a question over a page to be answered; meanwhile
  // the window stays in the language and scheme it shows.
  bool switchWaitsForQuestion_ = false;
  std::string shownLanguage_;
  ColorScheme shownScheme_ = ColorScheme::light;
  ChangeNotifier::Token sessionToken_ = 0;
  QWidget* root_;
  WindowLayout* layout_;
  LoginGateView* gate_;
  AccountViews::AccountSignInView* signIn_ = nullptr;
  SavedLoginStore* savedLogins_ = nullptr;
  OverlayPage* profilePage_;
  OverlayPage* worldPage_;
  // The world placement screen while it is open.
  WorldPlacementScreen* worldScreen_ = nullptr;
  // Whether the placement screen covered the shell at the last refresh.
  bool worldCoversShell_ = false;
  SidebarView* sidebar_;
  TabHost* tabHost_;
  SettingsPanel* settingsPanel_;
  UI::IconButton* accountButton_;
  QAction* settingsAction_;
  QAction* quitAction_ = nullptr;
  std::vector<std::pair<AppTab, QAction*>> tabActions_;
  QDialog* uploadSheet_ = nullptr;
  QMessageBox* suspensionNotice_ = nullptr;
  bool settingsWereShown_ = false;
  // The language of the notices on screen (the banner, the home's success notice).
  std::string noticesLanguage_;
  // The signed-in account of the last refresh: the sheets, details and drafts (Drafts::ofRun) are
  // its own.
  std::optional<std::string> account_;
  struct KeptPage {
    QPointer<QWidget> before;
    PageNavigation navigation;
    std::string userID;
  };
  std::map<AppTab, KeptPage> keptPages_;
  std::unique_ptr<QTranslator> qtTranslator_;
  bool qtTranslationsInstalled_ = false;
};

}  // namespace Tessaria
