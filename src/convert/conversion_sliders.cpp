/*
 * Draws and wires the sliders of the conversion pages. ContinuousSlider keeps a real value as the
 * whole-number position of a QSlider, and the size and percent sliders build on it and write on
 * each movement. HeightLayerRangeSlider paints its two knobs itself, leaves the state of a drag to
 * drag_, and calls a write callback only on release. Values set from outside go in without a call
 * to those callbacks, so a page can refresh a slider from its own state without starting a loop.
 */
#include "convert/conversion_sliders.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"

namespace Tessaria::Convert {

namespace {

// Slider positions per unit of the real range.
constexpr double stepsPerUnit = 100;

QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  label->setFont(font);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// QSlider only knows whole positions, so both ends are scaled by stepsPerUnit: a range of 0 to 100
// becomes positions 0 to 10000.
ContinuousSlider::ContinuousSlider(double lower, double upper, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  setRange(static_cast<int>(std::lround(lower * stepsPerUnit)),
           static_cast<int>(std::lround(upper * stepsPerUnit)));
}

double ContinuousSlider::realValue() const { return value() / stepsPerUnit; }

// Rounds to the nearest hundredth: 33.337 becomes position 3334 and reads back as 33.34. Signals
// are blocked meanwhile, so the functions given to onMoved do not run for a value set by code.
void ContinuousSlider::setRealValue(double value) {
  const QSignalBlocker quiet(this);
  setValue(static_cast<int>(std::lround(value * stepsPerUnit)));
}

// Each call adds a connection, and functions given earlier keep running beside the new one.
void ContinuousSlider::onMoved(std::function<void(double)> moved) {
  // valueChanged covers drags, clicks on the track and the keyboard alike.
  connect(this, &QSlider::valueChanged, this,
          [moved = std::move(moved)](int position) { moved(position / stepsPerUnit); });
}

STLSizeSlider::STLSizeSlider(std::int64_t requestedSize, std::function<void(std::int64_t)> write,
                             QWidget* accessory, std::string languageCode, QWidget* parent)
    : QWidget(parent), write_(std::move(write)), languageCode_(std::move(languageCode)) {
  setObjectName("convert.stlSizeSlider");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(16);
  auto* column = new QVBoxLayout;
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(UI::localized("size", languageCode_), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  header->addWidget(title);
  header->addStretch(1);
  value_ = new QLabel(this);
  value_->setFont(headline);
  value_->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(value_);
  column->addLayout(header);
  // Created after value_, which the movement callback below writes to.
  slider_ = new ContinuousSlider(stlSizeSliderLower, stlSizeSliderUpper, this);
  slider_->setObjectName("convert.stlSize");
  slider_->setAccessibleName(UI::localized("size", languageCode_));
  slider_->onMoved([this](double value) {
    const std::int64_t size = stlSizeSliderValue(value);
    value_->setText(QString::number(size));
    write_(size);
  });
  column->addWidget(slider_);
  auto* footer = new QHBoxLayout;
  footer->addWidget(captionLabel("8", this));
  footer->addStretch(1);
  footer->addWidget(captionLabel("512", this));
  column->addLayout(footer);
  row->addLayout(column, 1);
  // The accessory becomes a child of this widget, which then deletes it along with itself.
  if (accessory != nullptr) {
    accessory->setParent(this);
    row->addWidget(accessory, 0, Qt::AlignVCenter);
  }
  // Comes last because it needs both slider_ and value_. It does not call write_, as the slider's
  // signals are blocked while the value is set.
  setRequestedSize(requestedSize);
}

// The visible label shows plain digits, while the accessible description uses the number format of
// the language.
void STLSizeSlider::setRequestedSize(std::int64_t size) {
  slider_->setRealValue(static_cast<double>(size));
  value_->setText(QString::number(size));
  slider_->setAccessibleDescription(
      QString::fromStdString(makeNumberFormatter(languageCode_).format(size)));
}

// A rounded card behind the row, tinted with a faint share of the text colour so that it follows
// light and dark palettes.
void STLSizeSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(0.045f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 14, 14);
}

// The start value is set before the callback is connected. Positions are a hundredth apart but the
// written values are whole, so one drag can write the same percentage several times in a row.
CommitOnEndPercentSlider::CommitOnEndPercentSlider(std::int64_t value,
                                                   std::function<void(std::int64_t)> write,
                                                   const QColor& tint, QWidget* parent)
    : ContinuousSlider(0, 100, parent) {
  QPalette colours = palette();
  colours.setColor(QPalette::Highlight, tint);
  setPalette(colours);
  setPercent(value);
  onMoved([write = std::move(write)](double moved) { write(percentSliderValue(moved)); });
}

void CommitOnEndPercentSlider::setPercent(std::int64_t value) {
  setRealValue(static_cast<double>(value));
}

HeightLayerRangeSlider::HeightLayerRangeSlider(double lower, double upper, const QColor& accent,
                                               std::function<void(double)> writeLower,
                                               std::function<void(double)> writeUpper,
                                               std::string languageCode, double rangeLower,
                                               double rangeUpper, double knobSize, QWidget* parent)
    : QWidget(parent),
      lower_(lower),
      upper_(upper),
      accent_(accent),
      writeLower_(std::move(writeLower)),
      writeUpper_(std::move(writeUpper)),
      languageCode_(std::move(languageCode)),
      knobSize_(knobSize),
      drag_(rangeLower, rangeUpper, knobSize) {
  setFixedHeight(24);
  setAccessibleName(UI::localized("convert.layerRange", languageCode_));
  updateAccessibleValue();
}

// The new bounds are compared with the old ones before these are overwritten, so drag_ is told
// only about a bound that really changed. Setting the same values again leaves its state alone.
void HeightLayerRangeSlider::setBounds(double lower, double upper) {
  if (lower != lower_) drag_.syncLower(lower);
  if (upper != upper_) drag_.syncUpper(upper);
  lower_ = lower;
  upper_ = upper;
  updateAccessibleValue();
  update();
}

// Reads out the shown values, which follow the knob during a drag, and not the stored bounds.
// Values of 12.5 and 80 give "13% - 80%".
void HeightLayerRangeSlider::updateAccessibleValue() {
  setAccessibleDescription(QStringLiteral("%1% - %2%")
                               .arg(std::lround(shownLower()))
                               .arg(std::lround(shownUpper())));
}

// knobOffset gives a knob's left edge, so its centre lies half a knob further right and the track
// starts at that inset. With an 18 pixel knob in the fixed height of 24, the track runs from y 9
// to 15 and the knob from 3 to 21; its shadow, 2 lower, ends at 23 and still fits.
void HeightLayerRangeSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double track = drag_.trackWidth(w);
  const double half = knobSize_ / 2;
  const double middle = height() / 2.0;
  QColor trackColour = palette().color(QPalette::WindowText);
  trackColour.setAlphaF(0.16f);
  painter.setPen(Qt::NoPen);
  painter.setBrush(trackColour);
  painter.drawRoundedRect(QRectF(half, middle - 3, track, 6), 3, 3);
  const double lowerX = drag_.knobOffset(shownLower(), w);
  const double upperX = drag_.knobOffset(shownUpper(), w);
  painter.setBrush(accent_);
  // The width is held at zero or more in case the upper knob is drawn left of the lower one.
  painter.drawRoundedRect(QRectF(lowerX + half, middle - 3, std::max(upperX - lowerX, 0.0), 6), 3,
                          3);
  QColor ring = accent_;
  ring.setAlphaF(0.75f);
  // The upper knob is painted second and so covers the lower one, which mousePressEvent relies on
  // when it settles a tie.
  for (const double x : {lowerX, upperX}) {
    const QRectF knob(x, middle - half, knobSize_, knobSize_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawEllipse(knob.translated(0, 2));
    painter.setBrush(Qt::white);
    painter.setPen(QPen(ring, 2));
    // Pulled in by 1 on each side, so the ring, 2 wide and centred on the edge, stays inside the
    // knob's square.
    painter.drawEllipse(knob.adjusted(1, 1, -1, -1));
  }
}

// A press anywhere takes the nearer knob without moving it. With centres at 50 and 70, a press at
// 55 takes the lower knob and one at 60, equally far from both, the upper.
void HeightLayerRangeSlider::mousePressEvent(QMouseEvent* event) {
  const double x = event->position().x();
  const double lowerCentre = drag_.knobOffset(shownLower(), width()) + knobSize_ / 2;
  const double upperCentre = drag_.knobOffset(shownUpper(), width()) + knobSize_ / 2;
  // The upper knob lies above the lower one where they meet.
  dragged_ = std::abs(x - upperCentre) <= std::abs(x - lowerCentre) ? Knob::upper : Knob::lower;
  pressX_ = x;
}

// The distance is measured from the press and not from the last move: pressed at 40, moves to 45
// and 52 give 5 and 12. lower_ and upper_ stay as they were during the drag and change only
// through setBounds.
void HeightLayerRangeSlider::mouseMoveEvent(QMouseEvent* event) {
  const double translation = event->position().x() - pressX_;
  if (dragged_ == Knob::lower) drag_.dragLower(translation, width(), lower_, upper_);
  if (dragged_ == Knob::upper) drag_.dragUpper(translation, width(), lower_, upper_);
  updateAccessibleValue();
  update();
}

void HeightLayerRangeSlider::mouseReleaseEvent(QMouseEvent* event) {
  // Takes in the release position, which may differ from that of the last move event.
  mouseMoveEvent(event);
  // The knob is kept in a local and dragged_ is cleared before any write, so the second test below
  // does not read a member after the first callback has run.
  const Knob knob = std::exchange(dragged_, Knob::none);
  update();
  // The write may rebuild the row that holds this slider: nothing of it is touched afterwards.
  if (knob == Knob::lower) writeLower_(drag_.commitLower(lower_, upper_));
  if (knob == Knob::upper) writeUpper_(drag_.commitUpper(lower_, upper_));
}

}  // namespace Tessaria::Convert
