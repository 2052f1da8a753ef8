// The account page of the settings panel: for a signed-in user the profile card (name, e-mail
// line, role badge, the display-name change and, for e-mail accounts, the e-mail change with its
// code), the password card of e-mail accounts and the deletion card that opens the web site;
// while nobody is signed in, the sign-in screen in place of the cards. The store's error and info
// texts stand at its foot. A new page is made each time it is opened; it closes itself with a
// banner when another session takes over.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/session_store.hpp"
#include "account/views/account_controls.hpp"
#include "account/views/login_rules.hpp"
#include "account/views/sign_in_view.hpp"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Tessaria::AccountViews {

class AccountManagementView : public QWidget {
 public:
  struct Services {
    // The success banner of the window, shown for 5 seconds.
    std::function<void(const std::string& message)> showBanner;
    // Closes the page (back to the settings panel).
    std::function<void()> dismiss;
    // Opens a web page; the desktop's browser when empty.
    std::function<void(const std::string& url)> openURL;
    std::function<SessionTime()> now = [] { return SessionClock::now(); };
    SavedLoginStore* savedLogins = nullptr;
    // The device export button (AccountSignInView::Services): with the signed-in user's id in
    // the deletion card, without one on the sign-in form.
    std::function<QWidget*(QWidget* parent, std::optional<std::string> ownerID)>
        makeDeviceExportButton = {};
    // The world undo history card below the account content, signed in or not (none: no card).
    std::function<QWidget*(QWidget* parent)> makeWorldUndoCard = {};
  };

  // The store must outlive the page.
  AccountManagementView(UserSessionStore& session, Services services, QWidget* parent = nullptr);
  ~AccountManagementView() override;

  void setLanguage(std::string_view languageCode);
  // The page came on screen: it keeps the first session it saw and reloads the account.
  void appeared();

  // For the tests.
  const AccountPageState& state() const { return state_; }
  AccountSignInView* signInView() const { return signIn_; }
  QWidget* profileCard() const { return profile_; }
  QWidget* passwordCard() const { return passwordCard_; }
  QWidget* deletionCard() const { return deletionCard_; }
  QLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }
  QLabel* roleBadge() const { return role_; }
  QLabel* hintLabel() const { return hint_; }
  AccountButton* changeNameButton() const { return changeName_; }
  AccountButton* changeEmailButton() const { return changeEmail_; }
  QLineEdit* nameField() const { return nameField_; }
  AccountButton* saveNameButton() const { return saveName_; }
  QWidget* emailEditor() const { return emailEditor_; }
  QLineEdit* emailField() const { return emailField_; }
  QLineEdit* emailPasswordField() const { return emailPassword_; }
  QLineEdit* emailCodeField() const { return emailCode_; }
  QLabel* emailCodeNote() const { return emailNote_; }
  AccountButton* emailPrimaryButton() const { return emailPrimary_; }
  AccountButton* emailCancelButton() const { return emailCancel_; }
  QLineEdit* passwordEdit(AccountPasswordField field) const;
  AccountButton* passwordToggle(AccountPasswordField field) const;
  AccountButton* savePasswordButton() const { return savePassword_; }
  AccountButton* withdrawalLink() const { return withdrawal_; }
  AccountButton* webAccountButton() const { return webAccount_; }
  QLabel* errorLabel() const { return error_; }
  QLabel* infoLabel() const { return info_; }

 private:
  struct PasswordRow {
    QLineEdit* edit;
    AccountButton* toggle;
    std::string AccountPageState::*text;
  };

  // The page's parts, built once in this order.
  void build();
  void buildProfileCard(QVBoxLayout* cards);
  void buildNameEditor();
  void buildEmailEditor();
  void buildProfileActions();
  void focusEditorField(QLineEdit* field);
  void buildPasswordCard(QVBoxLayout* cards);
  void buildDeletionCard(QVBoxLayout* cards);
  void render();
  void renderProfileCard(const AppSessionUser& user, bool busy, bool emailAccount);
  void renderEmailEditor(const AppSessionUser& user, bool busy, bool emailAccount);
  void renderPasswordCard(bool busy, bool emailAccount);
  void renderDeletionCard(bool guest);
  void storeChanged();
  // What the editors hold, kept as the account's draft when the page goes unsaved (Escape,
  // Back, another tab), and given back when the page opens again for that account.
  void keepDraft() const;
  void restoreDraft();
  void saveDisplayName();
  void submitEmailChange();
  void cancelEmailChange();
  void savePassword();
  void openURL(const std::string& url);
  std::string webBase() const;

  UserSessionStore& session_;
  Services services_;
  ChangeNotifier::Token sessionToken_ = 0;
  std::string languageCode_ = "en";
  AccountPageState state_;
  std::optional<std::string> seenToken_;
  std::optional<std::string> seenPendingEmailChange_;
  // The account whose draft the page holds: the one signed in when it appeared.
  std::optional<std::string> draftOwner_;
  // Each refresh answers only while it is the latest one of this page.
  std::uint64_t refresh_ = 0;

  AccountSignInView* signIn_;
  QWidget* cards_;
  TintedPanel* profile_;
  QWidget* profileCover_;
  QLabel* name_;
  QLabel* detail_;
  QLabel* role_;
  QLabel* hint_;
  QWidget* nameEditor_;
  QLineEdit* nameField_;
  AccountButton* saveName_;
  QWidget* emailEditor_;
  QLineEdit* emailField_;
  QLineEdit* emailPassword_;
  QLabel* emailNote_;
  QLineEdit* emailCode_;
  AccountButton* emailPrimary_;
  AccountButton* emailCancel_;
  QWidget* actions_;
  AccountButton* changeName_;
  AccountButton* changeEmail_;
  TintedPanel* passwordCard_;
  QLabel* passwordTitle_;
  QLabel* passwordText_;
  std::vector<PasswordRow> passwordRows_;
  AccountButton* savePassword_;
  TintedPanel* deletionCard_;
  QLabel* deletionTitle_;
  AccountButton* withdrawal_;
  QLabel* deletionText_;
  AccountButton* webAccount_;
  QLabel* error_;
  QLabel* info_;
  // The device export button and the world undo card, made by the services; the language they
  // were last worded in (none before the first setLanguage).
  QWidget* deviceExport_ = nullptr;
  std::optional<std::string> deviceExportOwner_;
  QWidget* worldUndoCard_ = nullptr;
  std::optional<std::string> partsLanguage_;
};

}  // namespace Tessaria::AccountViews
