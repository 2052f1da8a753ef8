// The administration card of a publisher profile on Qt Widgets, over PublisherProfileModel: the
// account's e-mail, its role with the picker and save button, the moderation reason, the
// figures, the upload suspension, the account state and the account interventions in two
// cards; and the dialogs an intervention opens (the confirmation, the address prompt with its
// repeat step), which live beside the card and follow the model. The card is built anew with
// every redraw of the profile; the dialogs stay.
#pragma once

#include <QDialog>
#include <QWidget>
#include <map>
#include <string>

#include "core/drafts.hpp"
#include "marketplace/views/publisher_profile_model.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

class PublisherProfileAdminPanel : public QWidget {
 public:
  PublisherProfileAdminPanel(PublisherProfileModel& model, std::string languageCode, QWidget* parent = nullptr);

  QPushButton* roleButton(AppUserRole role) const;
  QPushButton* saveRoleButton() const { return saveRole_; }
  QPlainTextEdit* reasonField() const { return reason_; }
  QPushButton* suspensionButton(bool suspended) const { return suspended ? suspend_ : allow_; }
  QPushButton* saveSuspensionButton() const { return saveSuspension_; }
  QLabel* suspensionStatus() const { return suspensionStatus_; }
  QCheckBox* ageReviewToggle() const { return ageReview_; }
  // None when the profile gets no such button.
  QPushButton* accountButton(const std::string& action) const;
  // The green result or the red error line; none while neither shows.
  QLabel* resultLine() const { return result_; }
  QLabel* errorLine(const char* which) const;

 private:
  void buildRole(QVBoxLayout* layout);
  void buildReasonAndFigures(QVBoxLayout* layout);
  void buildSuspension(QVBoxLayout* layout);
  void buildAccountState(QVBoxLayout* layout);
  void buildActionCards(QVBoxLayout* layout);
  QPushButton* makeAccountButton(const AccountActionButton& button);
  // The enabling that depends on the reason, updated as it is typed.
  void updateEnabling();
  QString text(const char* key) const;

  PublisherProfileModel& model_;
  std::string languageCode_;
  QPushButton* standard_ = nullptr;
  QPushButton* admin_ = nullptr;
  QPushButton* saveRole_ = nullptr;
  QPlainTextEdit* reason_ = nullptr;
  QPushButton* allow_ = nullptr;
  QPushButton* suspend_ = nullptr;
  QPushButton* saveSuspension_ = nullptr;
  QLabel* suspensionStatus_ = nullptr;
  QCheckBox* ageReview_ = nullptr;
  QLabel* result_ = nullptr;
  std::map<std::string, QLabel*> errors_;
  std::map<std::string, QPushButton*> accountButtons_;
};

// The confirmation of an account action and the address prompt, shown while the model asks for
// them; closing one in any way cancels what it asked for.
class PublisherProfileAdminDialogs {
 public:
  PublisherProfileAdminDialogs(PublisherProfileModel& model, std::string languageCode, QWidget* owner);
  // Shows, updates or hides the dialogs after a change of the model.
  void sync();

  QDialog* confirmation() const { return confirmation_; }
  QLabel* confirmationMessage() const { return confirmationMessage_; }
  QPushButton* confirmButton() const { return confirm_; }
  QDialog* addressPrompt() const { return address_; }
  QLabel* addressMessage() const { return addressMessage_; }
  QLineEdit* addressField() const { return addressField_; }
  QLabel* addressError() const { return addressError_; }
  QPushButton* applyAddressButton() const { return applyAddress_; }

 private:
  void buildConfirmation(QWidget* owner);
  void buildAddressPrompt(QWidget* owner);
  QString text(const char* key) const;

  PublisherProfileModel& model_;
  std::string languageCode_;
  QDialog* confirmation_ = nullptr;
  QLabel* confirmationMessage_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QDialog* address_ = nullptr;
  QLabel* addressTitle_ = nullptr;
  QLabel* addressMessage_ = nullptr;
  QLineEdit* addressField_ = nullptr;
  QLabel* addressError_ = nullptr;
  QPushButton* applyAddress_ = nullptr;
  // What the address prompt shows now, so that a redraw keeps what is being typed.
  std::optional<PublisherProfileModel::AddressPrompt::Step> shownStep_;
  // Set while the dialogs are closed on the model's behalf (no cancel goes back to it).
  bool syncing_ = false;
  // Set while the address prompt's Cancel closes it: what was typed goes with it.
  bool cancelling_ = false;
  // The address typed into the prompt, kept for the profile and the action when the prompt
  // closes by Escape or the screen goes; given back when the same action asks again.
  KeptDraft keptAddress_;
};

}  // namespace Tessaria
