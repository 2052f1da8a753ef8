// The sign-in screen: the mode picker (sign in or create an account), the Google and Apple
// buttons with the finishing card while a provider sign-in runs, the consent block of a new
// account, the e-mail box (sign-in, registration with the password twice, then the six-digit
// code), the saved-password button, "Forgot password?" (which opens the reset page in place of
// the form) and the legal links. It keeps only form state and drives the session store; the host
// shows the store's messages and stops showing the screen once someone is signed in.
#pragma once

#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "account/session_store.hpp"
#include "account/views/login_rules.hpp"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace Tessaria {
class SavedLoginStore;
namespace UI {
class InlineBackButton;
class LegalLinks;
}  // namespace UI
}  // namespace Tessaria

namespace Tessaria::AccountViews {

class AccountButton;
class ConsentCheck;
class LoginAutofillBridge;
class TintedPanel;
class LoginFieldFrame;
class LoginLineEdit;
class PasswordField;
class PasswordResetView;
class ProviderRegistrationSheet;

class AccountSignInView : public QWidget {
 public:
  struct Services {
    // Opens a web page (the terms); the desktop's browser when empty.
    std::function<void(const std::string& url)> openURL;
    // The saved logins: offered in sign-in mode and kept after an e-mail sign-in. None: no
    // saved-password button, nothing kept.
    SavedLoginStore* savedLogins = nullptr;
    // The "Export models from this device" button of a signed-out user (no owner id), in the
    // footer; none: no button.
    std::function<QWidget*(QWidget* parent, std::optional<std::string> ownerID)>
        makeDeviceExportButton = {};
  };

  // The store must outlive the view. `forceDark` draws the screen dark whatever the theme (the
  // sign-in gate).
  AccountSignInView(UserSessionStore& session, bool forceDark, Services services,
                    QWidget* parent = nullptr);
  ~AccountSignInView() override;

  void setLanguage(std::string_view languageCode);

  // For the tests: the form and the controls on screen.
  const SignInForm& form() const { return form_; }
  QWidget* modePicker() const { return modes_; }
  AccountButton* signInModeButton() const { return signInMode_; }
  AccountButton* registerModeButton() const { return registerMode_; }
  LoginLineEdit* emailField() const { return email_; }
  PasswordField* passwordField() const { return password_; }
  PasswordField* repeatField() const { return repeat_; }
  QLabel* mismatchLabel() const { return mismatch_; }
  ConsentCheck* ageCheck() const { return age_; }
  AccountButton* submitButton() const { return submit_; }
  LoginLineEdit* codeField() const { return code_; }
  AccountButton* confirmButton() const { return confirm_; }
  AccountButton* restartButton() const { return restart_; }
  AccountButton* resendButton() const { return resend_; }
  AccountButton* googleButton() const { return google_; }
  AccountButton* appleButton() const { return apple_; }
  QLabel* googleNote() const { return googleNote_; }
  QWidget* finishingCard() const { return finishing_; }
  // The awaited sign-in page's address on the finishing card, and its copy button.
  QLineEdit* pageAddressField() const { return address_; }
  AccountButton* copyAddressButton() const { return copyAddress_; }
  AccountButton* cancelWaitButton() const { return cancelWait_; }
  QLabel* savedLoginNote() const { return savedLoginNote_; }
  AccountButton* forgotPasswordLink() const { return forgot_; }
  PasswordResetView* resetPage() const { return reset_; }
  ProviderRegistrationSheet* registrationSheet() const { return sheet_; }
  // The two provider buttons stand side by side (not stacked).
  bool providerButtonsSideBySide() const { return sideBySide_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The screen's parts, built once in this order.
  void build();
  void buildModePicker(QVBoxLayout* stack);
  void buildConsent(QVBoxLayout* stack);
  void buildProviders(QVBoxLayout* stack);
  void buildEmailBox(QVBoxLayout* stack);
  void buildCredentials(TintedPanel* box);
  void buildVerification(TintedPanel* box);
  void buildFooter(QVBoxLayout* stack);
  void buildResetPage();
  void buildFinishingCard();
  // What every part of render() reads.
  struct RenderContext {
    std::string_view code;
    bool busy = false;
    bool dark = false;
    bool registering = false;
    bool verifying = false;
    // Whether the e-mail form's controls take input.
    bool controls = false;
  };
  void render();
  void renderModePicker(const RenderContext& context);
  void renderProviders(const RenderContext& context);
  void renderConsent(const RenderContext& context);
  void renderEmailBox(const RenderContext& context);
  void renderFinishingCard(const RenderContext& context);
  void storeChanged();
  void chooseMode(EmailFormMode mode);
  void submitEmailForm();
  void guardedSubmit();
  void resendVerificationCode();
  void fillSavedPassword();
  void startGoogleSignIn();
  void startAppleSignIn();
  void presentRegistrationSheet();
  void openResetPage();
  void closeResetPage();
  void resetSignInForm();
  void openURL(const std::string& url);
  QString termsNotice() const;
  void placeProviderButtons();
  void placeFinishingCard();

  UserSessionStore& session_;
  bool forceDark_;
  Services services_;
  ChangeNotifier::Token sessionToken_ = 0;
  std::string languageCode_ = "en";
  SignInForm form_;
  // Renewed with every reset of the form.
  std::string fieldIdentity_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  std::optional<PendingProviderRegistration> pendingProviderRegistration_;
  // What the store published when it was last seen, to react to changes only.
  std::optional<PendingEmailRegistration> seenPendingRegistration_;
  std::optional<std::string> seenUserID_;

  QStackedWidget* pages_;
  QWidget* formPage_;
  // The device export button the services made, and the language it was last worded in (none
  // before the first setLanguage).
  QWidget* deviceExport_ = nullptr;
  std::optional<std::string> partsLanguage_;
  QWidget* resetHolder_;
  UI::InlineBackButton* resetBack_;
  PasswordResetView* reset_ = nullptr;
  QWidget* modes_;
  AccountButton* signInMode_;
  AccountButton* registerMode_;
  QWidget* appleBox_;
  QLabel* appleNote_;
  QWidget* consent_;
  ConsentCheck* age_;
  QLabel* terms_;
  QWidget* socialBox_;
  QWidget* providerRow_;
  AccountButton* google_;
  AccountButton* apple_;
  QLabel* googleNote_;
  QWidget* divider_;
  QLabel* orLabel_;
  QLabel* emailTitle_;
  QWidget* credentials_;
  LoginFieldFrame* emailRow_;
  LoginLineEdit* email_;
  AccountButton* savedPassword_ = nullptr;
  PasswordField* password_;
  PasswordField* repeat_;
  QLabel* mismatch_;
  AccountButton* submit_;
  AccountButton* forgot_;
  QWidget* verification_;
  QLabel* verificationText_;
  QLabel* pendingEmail_;
  LoginLineEdit* code_;
  AccountButton* confirm_;
  AccountButton* restart_;
  AccountButton* resend_;
  UI::LegalLinks* footer_;
  QWidget* finishing_;
  QLabel* finishingTitle_;
  QLabel* finishingText_;
  QWidget* addressBox_;
  QLabel* addressNote_;
  QLineEdit* address_;
  AccountButton* copyAddress_;
  AccountButton* cancelWait_ = nullptr;
  QLabel* savedLoginNote_ = nullptr;
  bool noSavedLogin_ = false;
  ProviderRegistrationSheet* sheet_ = nullptr;
  std::unique_ptr<LoginAutofillBridge> bridge_;
  bool sideBySide_ = true;
};

}  // namespace Tessaria::AccountViews
