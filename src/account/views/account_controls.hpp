// The controls the account screens share: the rounded frame of the login fields, the password
// row with its Show/Hide button, the e-mail field that moves on to the password when an address
// is pasted or filled in, the buttons of the sign-in screen and the account page, the Google
// mark, and the age box.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace Tessaria::AccountViews {

// 12 points of side padding, at least 48 high, a rounded fill of the text colour at 7 % and its
// outline at 18 %.
class LoginFieldFrame : public QFrame {
 public:
  explicit LoginFieldFrame(QWidget* parent = nullptr);
  QHBoxLayout* row() const { return row_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QHBoxLayout* row_;
};

// A rounded panel tinted with the text colour (the sign-in screen's group boxes, the account
// page's cards) around a vertical layout.
class TintedPanel : public QFrame {
 public:
  TintedPanel(double fill, double stroke, qreal radius, int padding, int spacing,
              QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fill_, stroke_;
  qreal radius_;
  QVBoxLayout* column_;
};

// A one-line field without a frame of its own, for a LoginFieldFrame. `onEdited` gets each text
// the user typed, pasted or had filled in; `onSubmit` runs on Return with the text already
// handed on.
class LoginLineEdit : public QLineEdit {
 public:
  explicit LoginLineEdit(QWidget* parent = nullptr);
  // Sets the text unless it is already shown (keeps the cursor while typing).
  void showText(const std::string& text);
  std::function<void(const std::string&)> onEdited;
  std::function<void()> onSubmit;
};

// The password row: the field (hidden or in clear), an optional key button for a saved password
// and the Show/Hide button, in the login-field frame.
class PasswordField : public LoginFieldFrame {
 public:
  explicit PasswordField(bool withSavedPasswordButton, QWidget* parent = nullptr);
  void setTexts(const QString& title, const QString& show, const QString& hide,
                const QString& useSaved);
  void showState(const std::string& text, bool visible);
  LoginLineEdit* edit() const { return edit_; }
  QPushButton* toggleButton() const { return toggle_; }
  QPushButton* savedPasswordButton() const { return saved_; }

  std::function<void()> onToggle;
  std::function<void()> onUseSavedPassword;

 private:
  void relabel();

  LoginLineEdit* edit_;
  QPushButton* saved_ = nullptr;
  QPushButton* toggle_;
  QString title_, show_, hide_;
  bool visible_ = false;
};

// Moves the focus from the e-mail field to the password field when an address arrives whole (a
// paste or a fill), at once and again after 80, 200, 450 and 800 ms until the password field
// holds text. Typing never moves it.
class LoginAutofillBridge {
 public:
  explicit LoginAutofillBridge(QObject* owner);
  void attach(QLineEdit* email, QLineEdit* password);
  // The e-mail field changed from `before` to `after`; `force` for a value seen only by a poll.
  void observe(const std::string& before, const std::string& after, bool force);
  void focusPasswordField();
  void cancelFocusRetries();
  // Forgets the fields' texts and the pending retries (the form was reset).
  void reset();
  std::size_t pendingRetries() const { return timers_.size(); }

 private:
  void attempt();

  QObject* owner_;
  QPointer<QLineEdit> email_;
  QPointer<QLineEdit> password_;
  std::vector<QPointer<QTimer>> timers_;
};

// A push button drawn the account screens' way: its label and symbol centred over the width.
class AccountButton : public QAbstractButton {
 public:
  // prominent: filled with the accent colour; bordered: a tinted outline and faint fill; system:
  // the Google button's neutral fill and outline; apple: white on dark schemes, black on light
  // ones; destructive: a bordered button in red; link: the label alone in the accent colour.
  enum class Look { prominent, bordered, system, apple, destructive, link };
  AccountButton(Look look, int height, QWidget* parent = nullptr);
  void setLook(Look look);
  void setSymbol(std::string_view symbol);
  // The Google mark in place of a symbol.
  void setGoogleMark(bool shown);
  // A spinning indicator in place of the symbol.
  void setBusy(bool busy);
  void setDarkScheme(bool dark);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor paintBackground(QPainter& painter, const QRectF& area) const;
  QColor paintDisabledBackground(QPainter& painter, const QRectF& area) const;
  void paintTitle(QPainter& painter, const QColor& content) const;

  Look look_;
  int height_;
  std::string symbol_;
  bool google_ = false;
  bool busy_ = false;
  bool dark_ = true;
  int spin_ = 0;
  QTimer* spinner_ = nullptr;
};

// Buttons side by side, sharing the width equally, while each gets the width its title needs;
// else one under the other at the full width, so that no title is ever cut.
class ButtonRow : public QWidget {
 public:
  explicit ButtonRow(int spacing, QWidget* parent = nullptr);
  void addButton(QAbstractButton* button);
  // Whether the buttons stand side by side at `width`.
  bool fitsRow(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QAbstractButton*> shown() const;
  void place();

  int spacing_;
  std::vector<QAbstractButton*> buttons_;
};

// The four-colour "G" of the Google button.
void paintGoogleMark(QPainter& painter, const QRectF& rect);

// The age box: a check box symbol and its text on one row at least 44 high, the whole row the
// hit area; its accessible description says whether it is ticked.
class ConsentCheck : public QAbstractButton {
 public:
  explicit ConsentCheck(QWidget* parent = nullptr);
  void setTexts(const QString& text, const QString& checkedText, const QString& uncheckedText);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void checkStateSet() override;

 private:
  QString checkedText_, uncheckedText_;
};

// A label of secondary colour, wrapped, at `scale` of the base font size.
QLabel* secondaryLabel(QWidget* parent, double scale = 0.9);
// A bold headline label.
QLabel* headlineLabel(QWidget* parent, double scale = 1.1);

// A part that another screen makes in the language of its moment (the device export button, the
// world undo card) made again in place of `old`, at its place and alignment in its parent's box
// layout; `old` goes. Returns the new part (`old` itself when it stands in no box layout).
QWidget* remadeInPlace(QWidget* old, const std::function<QWidget*(QWidget* parent)>& make);

}  // namespace Tessaria::AccountViews
