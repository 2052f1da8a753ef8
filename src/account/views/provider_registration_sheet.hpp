// The sheet shown when an Apple or Google sign-in finds no account yet: it says so, asks for the
// age confirmation, shows the terms notice, and creates the account or cancels. 420 × 310, its
// content scrolling when taller.
#pragma once

#include <QDialog>
#include <functional>
#include <string_view>

class QLabel;

namespace Tessaria::AccountViews {

class AccountButton;
class ConsentCheck;

class ProviderRegistrationSheet : public QDialog {
 public:
  // `notice` is rich text with the terms link; `complete` gets the confirmation when the person
  // creates the account (never on Cancel).
  ProviderRegistrationSheet(const QString& providerName, const QString& notice,
                            std::string_view languageCode, std::function<void(bool)> complete,
                            std::function<void(const QString& url)> openLink,
                            QWidget* parent = nullptr);

  ConsentCheck* ageCheck() const { return age_; }
  AccountButton* registerButton() const { return register_; }
  AccountButton* cancelButton() const { return cancel_; }
  // The buttons stand one above the other (register on top) when a row does not fit.
  bool stacksButtons() const { return stacked_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeButtons();

  std::function<void(bool)> complete_;
  ConsentCheck* age_;
  AccountButton* register_;
  AccountButton* cancel_;
  QWidget* buttons_;
  bool stacked_ = false;
};

}  // namespace Tessaria::AccountViews
