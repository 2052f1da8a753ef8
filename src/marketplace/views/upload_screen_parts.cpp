/*
 * Paints the upload screen's panels and cover by hand over plain Qt widgets and builds its tag
 * buttons and notice. The panel widgets share one painting helper, and the neutral tints are
 * worked out from the widget's palette at each paint, so a switch between light and dark needs no
 * stored colours. A cover travels from encoded bytes through a process-wide cache of decoded
 * images into a pixmap held by the widget, which is dropped when the image or the scheme changes.
 * The cache has no lock, so covers are to be set from the GUI thread, like other widget calls.
 */
#include "marketplace/views/upload_screen_parts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <map>

#include "platform/image.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UploadScreenParts {

namespace {

bool darkOf(const QWidget* widget) { return UI::isDarkPalette(widget->palette()); }

// Black on a light scheme, white on a dark one, both mostly transparent, so the result tints what
// lies behind it. For example shade(true, 0.045, 0.055) is white at 5.5 percent.
QColor shade(bool dark, double lightAlpha, double darkAlpha) {
  return dark ? QColor::fromRgbF(1, 1, 1, static_cast<float>(darkAlpha))
              : QColor::fromRgbF(0, 0, 0, static_cast<float>(lightAlpha));
}

void paintPanel(QWidget* widget, int radius, const QColor& fill, const QColor& outline) {
  QPainter painter(widget);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-unit inset keeps the one-unit outline inside the widget: 100 by 40 becomes 99 by 39
  // at (0.5, 0.5), and the stroke then runs from 0 to 100. Without it the outer half of the line
  // would be clipped.
  const QRectF rect = QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // A fully transparent outline turns the pen off, which is how CompactMetrics gets a bare fill.
  painter.setPen(outline.alpha() > 0 ? QPen(outline, 1) : Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(rect, radius, radius);
}

// Decoded covers by key; a key never names two images, so nothing here is stale.
QImage decodedCover(const std::string& bytes, const std::string& key) {
  static std::map<std::string, QImage> cache;
  // The byte count is part of the lookup, so key "a" with 2048 bytes is stored as "a-2048" and the
  // same key with another length is decoded separately.
  const std::string full = key + "-" + std::to_string(bytes.size());
  if (const auto found = cache.find(full); found != cache.end()) return found->second;
  QImage image;
  try {
    ImageLimits limits;
    // A 4000 by 4000 cover sits exactly at this limit and takes 64 MB once decoded at four bytes a
    // pixel.
    limits.maxPixels = 16'000'000;
    const Image decoded = decodeImage(bytes, limits);
    // This QImage constructor only wraps the decoder's pixels, which die with `decoded` at the end
    // of the block, so the deep copy is what makes the result usable afterwards. Rows are tightly
    // packed: 100 pixels make a stride of 400 bytes.
    image = QImage(decoded.pixels.data(), decoded.width, decoded.height, decoded.width * 4,
                   QImage::Format_RGBA8888_Premultiplied)
                .copy();
  } catch (const std::exception&) {
    // A failed decode gives a null image and is not cached, so the next call with the same bytes
    // tries again.
    return {};
  }
  // The cache is emptied as a whole once it holds 65 images, just before the new one goes in.
  // Covers on screen survive this, because a QImage shares its pixels by reference count.
  if (cache.size() > 64) cache.clear();
  cache.emplace(full, image);
  return image;
}

}  // namespace

// The layout belongs to the card; callers add their widgets through content(), and the padding
// keeps these clear of the painted edge.
UploadCard::UploadCard(QWidget* parent, int radius, int padding)
    : QFrame(parent), layout_(new QVBoxLayout(this)), radius_(radius) {
  layout_->setContentsMargins(padding, padding, padding, padding);
  layout_->setSpacing(10);
}

void UploadCard::paintEvent(QPaintEvent*) {
  const bool dark = darkOf(this);
  paintPanel(this, radius_, shade(dark, 0.045, 0.055), shade(dark, 0.08, 0.09));
}

CompactMetrics::CompactMetrics(QWidget* parent)
    : QFrame(parent),
      blockTitle_(new QLabel(this)),
      blockValue_(new QLabel(this)),
      commandTitle_(new QLabel(this)),
      commandValue_(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(6);
  for (QLabel* title : {blockTitle_, commandTitle_}) {
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    // Titles are scaled from the inherited font, so a 20 point font gives 17 points.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    title->setFont(font);
    title->setForegroundRole(QPalette::PlaceholderText);
  }
  for (QLabel* value : {blockValue_, commandValue_}) {
    QFont font = value->font();
    font.setWeight(QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    value->setFont(font);
  }
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(24);
  row->addWidget(blockTitle_);
  row->addWidget(blockValue_);
  row->addSpacing(10);
  row->addWidget(divider);
  row->addSpacing(10);
  row->addWidget(commandTitle_);
  row->addWidget(commandValue_);
  row->addStretch(1);
  // Maximum stops the strip from growing past its size hint, so it hugs its labels instead of
  // filling the form's width.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void CompactMetrics::setValues(const QString& blockTitle, const QString& blockValue,
                               const QString& commandTitle, const QString& commandValue) {
  blockTitle_->setText(blockTitle);
  blockValue_->setText(blockValue);
  commandTitle_->setText(commandTitle);
  commandValue_->setText(commandValue);
}

void CompactMetrics::paintEvent(QPaintEvent*) {
  paintPanel(this, 12, shade(darkOf(this), 0.055, 0.07), QColor(0, 0, 0, 0));
}

UploadStatusLine::UploadStatusLine(QWidget* parent) : QFrame(parent), message_(new QLabel(this)) {
  auto* row = new QHBoxLayout(this);
  // The left margin leaves room for the symbol that paintEvent draws: it starts at 16 and is 22
  // wide, ending at 38, and the text begins at 44. Change both places together.
  row->setContentsMargins(16 + 28, 16, 16, 16);
  row->setSpacing(12);
  message_->setWordWrap(true);
  // Plain text keeps markup in a message from being interpreted, so "<b>" appears as typed.
  message_->setTextFormat(Qt::PlainText);
  QFont font = message_->font();
  font.setWeight(QFont::DemiBold);
  message_->setFont(font);
  row->addWidget(message_, 1, Qt::AlignTop);
}

void UploadStatusLine::setMessage(const QString& message) { message_->setText(message); }
QString UploadStatusLine::message() const { return message_->text(); }

void UploadStatusLine::paintEvent(QPaintEvent*) {
  QColor red(220, 50, 47);
  QColor fill = red;
  fill.setAlphaF(0.13f);
  QColor outline = red;
  outline.setAlphaF(0.35f);
  paintPanel(this, 18, fill, outline);
  // The panel's painter has already ended inside paintPanel; Qt allows only one active painter on
  // a widget at a time, so this one must be opened after that call.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  UI::paintSymbol(painter, QRectF(16, 16, 22, 22), "exclamationmark.triangle.fill", red);
}

TagRow::TagRow(QWidget* parent) : QScrollArea(parent), row_(new QWidget), layout_(new QHBoxLayout(row_)) {
  layout_->setContentsMargins(0, 2, 0, 2);
  layout_->setSpacing(8);
  // This trailing stretch keeps the buttons packed at the leading edge. It stays the last layout
  // item for the row's whole life, and setTags relies on that.
  layout_->addStretch(1);
  setWidget(row_);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedHeight(36);
  viewport()->setAutoFillBackground(false);
  // This has to follow setWidget, which switches the widget's background filling on; set earlier,
  // it would be undone and the row would hide the panel behind it.
  row_->setAutoFillBackground(false);
}

void TagRow::setTags(const std::vector<std::string>& tags,
                     const std::function<QAbstractButton*(const std::string&)>& make) {
  // Stops at one item to spare the stretch. A layout item does not own its widget, so both are
  // deleted, and pointers obtained earlier from buttons() dangle after this.
  while (layout_->count() > 1) {
    QLayoutItem* item = layout_->takeAt(0);
    delete item->widget();
    delete item;
  }
  int at = 0;
  for (const std::string& tag : tags) {
    // `make` must return a button, never null; the row becomes its parent and so its owner. Three
    // tags land at positions 0, 1 and 2 and push the stretch to 3.
    QAbstractButton* button = make(tag);
    button->setParent(row_);
    layout_->insertWidget(at++, button);
  }
}

std::vector<QAbstractButton*> TagRow::buttons() const {
  std::vector<QAbstractButton*> out;
  for (int i = 0; i < layout_->count(); ++i) {
    // The stretch has no widget, so the cast yields null and it is left out.
    if (auto* button = qobject_cast<QAbstractButton*>(layout_->itemAt(i)->widget())) out.push_back(button);
  }
  return out;
}

CoverImage::CoverImage(QWidget* parent, int radius) : QWidget(parent), radius_(radius) {}

// The key is recorded even if the bytes do not decode, so cacheKey() can name a cover while
// showsImage() is false.
void CoverImage::setImage(const std::string& bytes, const std::string& cacheKey) {
  key_ = cacheKey;
  image_ = decodedCover(bytes, cacheKey);
  // Makes undecodable bytes fall back to the placeholder, even after clear(false).
  placeholder_ = true;
  shown_ = QPixmap();
  update();
}

// With `placeholder` false, nothing but the outline is painted until the next setImage.
void CoverImage::clear(bool placeholder) {
  image_ = QImage();
  key_.clear();
  placeholder_ = placeholder;
  shown_ = QPixmap();
  update();
}

void CoverImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool dark = darkOf(this);
  if (!image_.isNull() || placeholder_) {
    // The cards' square: a rendered cover's pale backdrop gives way to the card's tile in the
    // dark scheme, and the placeholder takes the scheme's shades.
    if (shownDark_ != dark) shown_ = QPixmap();
    // Remembered only after the comparison above, so the pixmap is dropped once per scheme change
    // and not at every paint.
    shownDark_ = dark;
    UI::ModelCards::drawCover(painter, rect, shown_, [&] {
      // A null image pointer stands for the placeholder. The pixel ratio goes along so that the
      // square can be rendered at the screen's resolution.
      return UI::ModelCards::coverSquare(rect.size(), image_.isNull() ? nullptr : &image_,
                                         devicePixelRatioF(), UI::ModelCards::CoverFit::fill,
                                         Qt::transparent, radius_, dark);
    });
  }
  QPainterPath outline;
  outline.addRoundedRect(rect, radius_, radius_);
  painter.setPen(QPen(shade(dark, 0.08, 0.10), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(outline);
}

// `closed` is called unconditionally, so it must not be empty.
QMessageBox* openNotice(QWidget* parent, const QString& title, const QString& message,
                        std::function<void()> closed) {
  auto* box = new QMessageBox(QMessageBox::Information, title, message, QMessageBox::NoButton, parent);
  box->setText(title);
  box->setInformativeText(message);
  box->addButton("OK", QMessageBox::AcceptRole);
  QObject::connect(box, &QMessageBox::finished, box, [box, closed = std::move(closed)] {
    // Deletion waits for the event loop, so the box, and with it this handler, still exists while
    // `closed` runs.
    box->deleteLater();
    closed();
  });
  box->open();
  return box;
}

QAbstractButton* makeSuggestionChip(const QString& text, QWidget* parent) {
  auto* chip = new QPushButton(text, parent);
  chip->setFlat(true);
  chip->setCursor(Qt::PointingHandCursor);
  // Half-transparent grey reads on both light and dark windows, and palette(text) takes the text
  // colour from the scheme.
  chip->setStyleSheet(
      "QPushButton { padding: 6px 12px; border-radius: 14px; font-weight: 500;"
      " background: rgba(128,128,128,0.16); color: palette(text); }");
  return chip;
}

QAbstractButton* makeSelectedTagChip(const QString& text, QWidget* parent) {
  auto* chip = new QToolButton(parent);
  chip->setText(text);
  chip->setIcon(UI::symbolIcon("xmark", chip->palette().color(QPalette::Text), 12));
  chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The reversed direction puts the cross after the text; the default would place the icon first.
  chip->setLayoutDirection(Qt::RightToLeft);
  chip->setAutoRaise(false);
  chip->setStyleSheet("QToolButton { padding: 4px 10px; border-radius: 8px;"
                      " border: 1px solid rgba(128,128,128,0.45); }");
  QFont font = chip->font();
  font.setWeight(QFont::DemiBold);
  chip->setFont(font);
  return chip;
}

}  // namespace Tessaria::UploadScreenParts
