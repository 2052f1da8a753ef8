// Small controls that screens all over the program share: the round close button, the capsule
// back button, and the links to the web site's legal pages (a row, or a column when the row
// does not fit), with the address of each page in the user's language.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace Tessaria::UI {

// The scroll area of a page that scrolls vertically and fills the area's width. The page's height
// is its layout's height for the width it gets (its minimum where it has no height for width),
// and the vertical bar comes by one rule that settles: it shows when the page at the area's whole
// width is taller than the area, and stays hidden otherwise. A page whose rows scale with the
// width (a grid of cards) may be short enough at the width the bar leaves to need no bar; asked
// again at that width it would hide the bar, grow at the whole width and bring it back, each
// answer undoing the last. Asked only at the whole width, the answer depends on the area's size
// and the page alone: with the bar the page keeps the bar's width and is at least as tall as the
// area, so every row can be scrolled to; without it the page fits the area. The area sets its
// vertical bar's policy itself; one set from outside holds until the next fitting.
class PageScrollArea : public QScrollArea {
 public:
  explicit PageScrollArea(QWidget* parent = nullptr);
  // Lays the page out and fits it now (its pending layout first), as it would be once the events
  // in the queue have run; for a view that reads positions on the page at once.
  void settle();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The viewport's width without the vertical bar: the width the rule asks the page's height at.
  int wholeWidth() const;
  // Shows or hides the vertical bar by the rule above.
  void chooseVerticalBar();
};

// A vertical page scroll area without a frame whose page (returned in `page`, sized to the area's
// width) shows the background behind it.
PageScrollArea* transparentScrollArea(QWidget* parent, QWidget*& page);

enum class LegalPage { legalNotice, privacy, terms, withdrawal };

// <web base>/<page>?lang=<code> on the configured web site (its base address, with or without a
// trailing "/"), the code as given ("en" or "de").
std::string legalPageURL(LegalPage page, std::string_view languageCode, std::string_view webBase);
// The licence text of the leveldb library, release 1.20, which the program carries.
inline constexpr std::string_view leveldbLicenseURL =
    "https://github.com/google/leveldb/blob/v1.20/LICENSE";

// A round button with a cross, `side` wide and high, labelled for accessibility only.
class CloseButton : public QAbstractButton {
 public:
  explicit CloseButton(int side, QWidget* parent = nullptr);
  void setTitle(const QString& accessibleTitle);
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Only the circle takes clicks.
  bool hitButton(const QPoint& position) const override;

 private:
  int side_;
};

// A capsule with a left chevron and its title.
class InlineBackButton : public QAbstractButton {
 public:
  explicit InlineBackButton(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A combo box whose current entry, when longer than the box, loses its middle ("World Beta
// (Tessar…Bedrock") rather than its end; the whole entry is its tooltip.
class ElidingComboBox : public QComboBox {
 public:
  explicit ElidingComboBox(QWidget* parent = nullptr);
  // The current entry as drawn in the box's width now.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A one-line label that, narrower than its text, ends it in an ellipsis ("Schwarze W…") rather
// than cutting it off; the whole text is its tooltip and its accessible name.
class ElidingLabel : public QLabel {
 public:
  explicit ElidingLabel(QString text, QWidget* parent = nullptr);
  void setFullText(QString text);
  const QString& fullText() const { return full_; }
  // The text as drawn in the label's width now.
  QString shownText() const;
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString full_;
};

// The legal links: in the settings (legal notice, withdrawal, licences) or as the footer of the
// sign-in screens (privacy, terms). A row when it fits the width, else a column; the footer's
// dot between its links stands only in the row.
class WebLink;

class LegalLinks : public QWidget {
 public:
  enum class Set { settings, footer };

  // The links' words in the user's language. The settings show the legal notice, the withdrawal
  // and the licences; the footer shows privacy by its short title (the full one is its accessible
  // name) and the terms. Each link's tooltip says that the page opens in the browser.
  struct Texts {
    QString opensBrowser = {};
    QString legalNotice = {};
    QString withdrawal = {};
    QString licences = {};
    QString privacyShort = {};
    QString privacy = {};
    QString terms = {};
  };

  // The pages are those of the web site at `webBase`.
  LegalLinks(Set set, std::string webBase, QWidget* parent = nullptr);
  // The titles from `texts`, the addresses of the pages in `languageCode`.
  void refresh(const Texts& texts, std::string_view languageCode);
  bool showsRow() const { return row_; }
  // The addresses of the links, in their order.
  std::vector<std::string> addresses() const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  int rowWidth() const;

  Set set_;
  std::string webBase_;
  std::vector<WebLink*> links_;
  QLabel* separator_ = nullptr;
  bool row_ = true;
};

}  // namespace Tessaria::UI
