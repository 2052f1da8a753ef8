/*
 * Draws and measures the small controls that screens share, and decides when a page's scroll area
 * shows its vertical bar. The scroll area makes that choice before the base class fits the page,
 * on layout requests, style changes and resizes. The legal links get titles and addresses from
 * refresh(), which places them in a row or a column; a later resize places them again by the same
 * measure. The eliding controls keep the whole text and shorten it afresh for the width at hand.
 */
#include "platform/ui/shared_controls.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QUrl>
#include <algorithm>

#include "platform/ui/icons.hpp"
#include "platform/ui/layout_rules.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

std::string_view legalPagePath(LegalPage page) {
  switch (page) {
    case LegalPage::privacy:
      return "datenschutz";
    case LegalPage::terms:
      return "nutzungsbedingungen";
    case LegalPage::withdrawal:
      return "account/withdrawal";
    case LegalPage::legalNotice:
      break;
  }
  return "rechtliches";
}

constexpr int linkSpacing = 4;
constexpr int linkMinimumHeight = 44;
constexpr int arrowSide = 10;

}  // namespace

// A link to a web page: its title and a small arrow, opened in the user's browser.
class WebLink : public QAbstractButton {
 public:
  explicit WebLink(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl(QString::fromStdString(address_))); });
  }
  void set(const QString& title, const QString& accessibleTitle, std::string address,
           const QString& hint) {
    setText(title);
    setAccessibleName(accessibleTitle);
    setAccessibleDescription(hint);
    setToolTip(hint);
    address_ = std::move(address);
    updateGeometry();
  }
  const std::string& address() const { return address_; }
  // A title 60 px wide asks for 60 + 4 + 10 + 2 = 76; paintEvent draws by the same gap and arrow
  // sizes.
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + linkSpacing + arrowSide + 2,
            linkMinimumHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::PlaceholderText);
    painter.setPen(colour);
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // Centres title, gap and arrow as one block: 60 px of text in a width of 100 starts at 13. In
    // a link too narrow for it the block starts at 0, so the title's beginning stays in view.
    const int left = std::max((width() - textWidth - linkSpacing - arrowSide) / 2, 0);
    painter.drawText(QRect(left, 0, textWidth + 1, height()), Qt::AlignVCenter, text());
    paintSymbol(painter,
                QRectF(left + textWidth + linkSpacing, (height() - arrowSide) / 2.0, arrowSide,
                       arrowSide),
                "arrow.up.right", colour);
  }

 private:
  std::string address_;
};

namespace {

// The height a scroll area fitting its page gives the page at `width`: its layout's height for
// that width, never under its minimum.
int pageHeightFor(const QWidget& page, int width) {
  const QSize least = page.minimumSizeHint().expandedTo(page.minimumSize());
  const QLayout* layout = page.layout();
  const bool follows = layout != nullptr ? layout->hasHeightForWidth() : page.sizePolicy().hasHeightForWidth();
  if (!follows) return least.height();
  // The page gets no narrower than its minimum width, so a page at least 300 wide is measured at
  // 300 in an area of 250.
  return std::max(least.height(), page.heightForWidth(std::max(width, least.width())));
}

}  // namespace

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // chooseVerticalBar switches between this and always on; with the as-needed policy Qt would
  // decide by itself.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Runs a pending page layout first, since the fitting reads sizes from it, then hands the area a
// layout request by a direct call. That goes through event() at once and not through the queue, so
// positions are up to date on return.
void PageScrollArea::settle() {
  QWidget* page = widget();
  if (page == nullptr) return;
  if (QLayout* layout = page->layout()) layout->activate();
  QEvent request(QEvent::LayoutRequest);
  event(&request);
}

int PageScrollArea::wholeWidth() const {
  // maximumViewportSize leaves out the width of a bar that is always on. Adding it back gives the
  // same answer in both states: 386 + 14 with the bar, 400 + 0 without.
  const int bar = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? verticalScrollBar()->sizeHint().width() : 0;
  return maximumViewportSize().width() + bar;
}

void PageScrollArea::chooseVerticalBar() {
  const QWidget* page = widget();
  if (page == nullptr || !widgetResizable()) return;
  // A page exactly as tall as the area needs no bar. The horizontal bar is set to always off and
  // so takes none of the height.
  const Qt::ScrollBarPolicy wanted = pageHeightFor(*page, wholeWidth()) > maximumViewportSize().height()
                                         ? Qt::ScrollBarAlwaysOn
                                         : Qt::ScrollBarAlwaysOff;
  // A new policy lays the bar and the viewport out at once; the viewport's resize comes back
  // here and finds the policy it asks for.
  if (verticalScrollBarPolicy() != wanted) setVerticalScrollBarPolicy(wanted);
}

// A style change counts beside a layout request, since it can alter the bar's width and the page's
// margins.
bool PageScrollArea::event(QEvent* event) {
  // The fitting of the page (the base class's answer to these) follows the bar's choice.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::StyleChange) chooseVerticalBar();
  return QScrollArea::event(event);
}

// QScrollArea::setWidget makes the area an event filter of its page, so the page's events arrive
// here without further set-up.
bool PageScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // The page's layout has just settled its rows (a layout hears its widget's events before the
  // widget's filters): the area fits the page to them now, in the same turn of the queue, so that
  // a picture drawn after it shows the page at its height. This is no resize inside a resize: the
  // page's own request is handled from the queue.
  if (watched == widget() && event->type() == QEvent::LayoutRequest) settle();
  return QScrollArea::eventFilter(watched, event);
}

void PageScrollArea::resizeEvent(QResizeEvent* event) {
  // Also the viewport's resize: the base class hands it here.
  chooseVerticalBar();
  // Comes after the choice, so the base class sizes the page for the viewport that remains.
  QScrollArea::resizeEvent(event);
}

PageScrollArea* transparentScrollArea(QWidget* parent, QWidget*& page) {
  auto* scroll = new PageScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  // The viewport lies between the page and what is behind it, so it must not fill itself either.
  scroll->viewport()->setAutoFillBackground(false);
  page = new QWidget(scroll);
  scroll->setWidget(page);
  // A scroll area fills its widget's background; this page shows the one behind it.
  page->setAutoFillBackground(false);
  return scroll;
}

// However many slashes end the base, one stands before the path: a base of "web//" with the terms
// in "de" gives "web/nutzungsbedingungen?lang=de".
std::string legalPageURL(LegalPage page, std::string_view languageCode, std::string_view webBase) {
  while (!webBase.empty() && webBase.back() == '/') webBase.remove_suffix(1);
  std::string url(webBase);
  url.append("/").append(legalPagePath(page)).append("?lang=");
  url.append(languageCode);
  return url;
}

CloseButton::CloseButton(int side, QWidget* parent) : QAbstractButton(parent), side_(side) {
  setFixedSize(side, side);
  setCursor(Qt::PointingHandCursor);
}

void CloseButton::setTitle(const QString& accessibleTitle) {
  setAccessibleName(accessibleTitle);
  setToolTip(accessibleTitle);
}

void CloseButton::paintEvent(QPaintEvent*) {
  const bool dark = isDarkPalette(palette());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // White in both schemes; a press makes it denser on dark (28 to 46) and thinner on light (215 to
  // 170).
  QColor material = dark ? QColor(255, 255, 255, isDown() ? 46 : 28)
                         : QColor(255, 255, 255, isDown() ? 170 : 215);
  painter.setBrush(material);
  QColor stroke = palette().color(QPalette::WindowText);
  stroke.setAlphaF(0.1F);
  painter.setPen(QPen(stroke, 1));
  painter.drawEllipse(circle);
  const qreal cross = closeButtonSymbolSize(side_);
  // The set's cross fills half its box.
  const qreal box = cross * 2;
  painter.setPen(Qt::NoPen);
  QPainter::RenderHints hints = painter.renderHints();
  paintSymbol(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), "xmark",
              palette().color(QPalette::WindowText));
  painter.setRenderHints(hints);
}

bool CloseButton::hitButton(const QPoint& position) const {
  const QPointF centre = QRectF(rect()).center();
  const QPointF offset = QPointF(position) - centre;
  // Compares squared distance with squared radius: at side 30 the limit is 225, and the corner, 15
  // away on both axes, gives 450 and misses.
  return offset.x() * offset.x() + offset.y() * offset.y() <= side_ * side_ / 4.0;
}

InlineBackButton::InlineBackButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  QFont font = this->font();
  font.setWeight(QFont::DemiBold);
  setFont(font);
}

void InlineBackButton::setTitle(const QString& title) {
  setText(title);
  setAccessibleName(title);
  updateGeometry();
}

// From the left: margin, chevron as wide as the font is high, gap, title, margin. With a font
// height of 18 and a title of 50 that is 13 + 18 + 6 + 50 + 13 = 100 by 34. paintEvent places its
// parts by the same numbers, so both change together.
QSize InlineBackButton::sizeHint() const {
  const int chevron = fontMetrics().height();
  return {13 + chevron + 6 + fontMetrics().horizontalAdvance(text()) + 13,
          fontMetrics().height() + 16};
}

void InlineBackButton::paintEvent(QPaintEvent*) {
  const bool dark = isDarkPalette(palette());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dark ? QColor(255, 255, 255, isDown() ? 40 : 22)
                        : QColor(0, 0, 0, isDown() ? 26 : 14));
  const qreal radius = height() / 2.0;
  painter.drawRoundedRect(QRectF(rect()), radius, radius);
  const QColor text = palette().color(QPalette::WindowText);
  const int chevron = fontMetrics().height();
  paintSymbol(painter, QRectF(13, (height() - chevron) / 2.0, chevron, chevron), "chevron.left",
              text);
  painter.setPen(text);
  painter.drawText(rect().adjusted(13 + chevron + 6, 0, -13, 0), Qt::AlignVCenter, this->text());
}

ElidingComboBox::ElidingComboBox(QWidget* parent) : QComboBox(parent) {
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

QString ElidingComboBox::shownText() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, this);
  // The style's field already leaves out frame and arrow. From 120 px an icon of 16 takes 20 and
  // the margin 2, so 98 are left for the text.
  const int room = field.width() - (option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4) - 2;
  return fontMetrics().elidedText(option.currentText, Qt::ElideMiddle, std::max(room, 0));
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  QStyleOptionComboBox option;
  initStyleOption(&option);
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Only the drawing gets the short text; the entry itself stays whole, so currentText() and the
  // tooltip are not affected.
  option.currentText = shownText();
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

ElidingLabel::ElidingLabel(QString text, QWidget* parent) : QLabel(parent) { setFullText(std::move(text)); }

// The QLabel's own text holds just the shortened form, and the rest is derived from full_. Callers
// change the text here, since one set by setText() is replaced at the next elide().
void ElidingLabel::setFullText(QString text) {
  full_ = std::move(text);
  setToolTip(full_);
  setAccessibleName(full_);
  elide();
  updateGeometry();
}

QString ElidingLabel::shownText() const {
  return fontMetrics().elidedText(full_, Qt::ElideRight, std::max(contentsRect().width(), 0));
}

QSize ElidingLabel::minimumSizeHint() const {
  const QSize whole = sizeHint();
  // Lets a layout shrink the label to the width of three ellipses; a shorter text asks only for
  // its own.
  return {std::min(whole.width(), fontMetrics().horizontalAdvance(QString(QChar(0x2026))) * 3), whole.height()};
}

// Measured on full_: measured on the shown text, a label once narrowed would ask for no more than
// that and not grow back.
QSize ElidingLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  return QSize(fontMetrics().horizontalAdvance(full_) + 2, fontMetrics().height()).grownBy(margins);
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidingLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    elide();
    updateGeometry();
  }
}

void ElidingLabel::elide() {
  const QString shown = shownText();
  // A new text can bring a new layout and, through resizeEvent, lead back here; an unchanged one
  // ends the round.
  if (text() != shown) setText(shown);
}

LegalLinks::LegalLinks(Set set, std::string webBase, QWidget* parent)
    : QWidget(parent), set_(set), webBase_(std::move(webBase)) {
  QFont font = this->font();
  font.setPointSizeF(font.pointSizeF() * 0.88);
  setFont(font);
  // refresh() fills the links by position and counts on these numbers.
  const int count = set == Set::settings ? 3 : 2;
  for (int i = 0; i < count; ++i) links_.push_back(new WebLink(this));
  if (set == Set::footer) {
    separator_ = new QLabel(QString::fromUtf8("\u00b7"), this);
    separator_->setForegroundRole(QPalette::PlaceholderText);
    separator_->setAccessibleName(QString());
  }
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void LegalLinks::refresh(const Texts& texts, std::string_view code) {
  const QString& hint = texts.opensBrowser;
  std::vector<WebLink*>* links = &links_;
  if (set_ == Set::settings) {
    (*links)[0]->set(texts.legalNotice, texts.legalNotice,
                     legalPageURL(LegalPage::legalNotice, code, webBase_), hint);
    (*links)[1]->set(texts.withdrawal, texts.withdrawal,
                     legalPageURL(LegalPage::withdrawal, code, webBase_), hint);
    (*links)[2]->set(texts.licences, texts.licences, std::string(leveldbLicenseURL), hint);
    (*links)[2]->setObjectName("settings.thirdPartyLicenses");
  } else {
    (*links)[0]->set(texts.privacyShort, texts.privacy,
                     legalPageURL(LegalPage::privacy, code, webBase_), hint);
    (*links)[1]->set(texts.terms, texts.terms, legalPageURL(LegalPage::terms, code, webBase_), hint);
  }
  updateGeometry();
  // The parent may leave the size as it is, and then no resize would place the new titles.
  place();
}

std::vector<std::string> LegalLinks::addresses() const {
  std::vector<std::string> result;
  for (const WebLink* link : links_) result.push_back(link->address());
  return result;
}

// Sums the links and the gaps between them; the dot adds its own width and one gap more. Footer
// links of 80 and 100 with a dot of 4 make 80 + 100 + 10 + 4 + 10 = 204.
int LegalLinks::rowWidth() const {
  const int spacing = set_ == Set::settings ? 20 : 10;
  int width = 0;
  for (const WebLink* link : links_) width += link->sizeHint().width();
  width += spacing * static_cast<int>(links_.size() - 1);
  if (separator_ != nullptr) width += separator_->sizeHint().width() + spacing;
  return width;
}

// Uses the same test as place(), so the height asked for fits the arrangement made: a footer whose
// row is 204 wide takes 44 at that width and 88 at 203.
int LegalLinks::heightForWidth(int width) const {
  return width >= rowWidth() ? linkMinimumHeight
                             : linkMinimumHeight * static_cast<int>(links_.size());
}

QSize LegalLinks::sizeHint() const { return {rowWidth(), linkMinimumHeight}; }

void LegalLinks::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void LegalLinks::place() {
  row_ = width() >= rowWidth();
  const int spacing = set_ == Set::settings ? 20 : 10;
  if (separator_ != nullptr) separator_->setVisible(row_);
  if (row_) {
    int x = (width() - rowWidth()) / 2;
    for (std::size_t i = 0; i < links_.size(); ++i) {
      const int w = links_[i]->sizeHint().width();
      links_[i]->setGeometry(x, 0, w, linkMinimumHeight);
      x += w + spacing;
      // The dot follows the first link, which in the footer's two puts it between them.
      if (i == 0 && separator_ != nullptr) {
        const int sw = separator_->sizeHint().width();
        separator_->setGeometry(x, 0, sw, linkMinimumHeight);
        x += sw + spacing;
      }
    }
  } else {
    int y = 0;
    for (WebLink* link : links_) {
      // A link wider than the column is cut to it; its paintEvent then keeps the title's beginning
      // in view.
      const int w = std::min(link->sizeHint().width(), width());
      link->setGeometry((width() - w) / 2, y, w, linkMinimumHeight);
      y += linkMinimumHeight;
    }
  }
}

}  // namespace Tessaria::UI
