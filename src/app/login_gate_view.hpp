// The sign-in gate that covers the window while nobody is signed in: a dark page with the
// product's logo, one line on why an account is needed, the sign-in form, and the session
// store's messages (the sign-out warning with its Retry button, an error, a success). It signs
// nobody in itself: it disappears when the store publishes a user.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string_view>

#include "account/session_store.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace Tessaria {
namespace UI {
class StatusBanner;
}

class LoginGateView : public QWidget {
 public:
  // The store must outlive the view.
  explicit LoginGateView(UserSessionStore& session, QWidget* parent = nullptr);

  void refresh(std::string_view languageCode);
  // Where the account views put the sign-in and registration form.
  QVBoxLayout* formLayout() const { return form_; }
  int topPadding() const;
  int cardWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void placeCard();
  // Scrolls the page so that `row` is in sight, once the page is laid out.
  void bringIntoSight(QWidget* row);

  UserSessionStore& session_;
  QScrollArea* scroll_;
  QVBoxLayout* column_;
  QWidget* card_;
  QLabel* subtitle_;
  QWidget* warning_;
  UI::StatusBanner* warningBanner_;
  QPushButton* retry_;
  QVBoxLayout* form_;
  UI::StatusBanner* error_;
  // Under the keyring's message while the kept session could not be read.
  QPushButton* restoreRetry_;
  UI::StatusBanner* info_;
  // The messages shown at the last refresh.
  std::optional<QString> shownError_;
  std::optional<QString> shownInfo_;
};

}  // namespace Tessaria
