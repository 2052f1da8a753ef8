#include "convert/result_panels.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "convert/view_parts.hpp"
#include "core/ascii.hpp"
#include "localization/localizer.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria::convert {

namespace {

QWidget* stack(QWidget* parent, int spacing, QVBoxLayout*& layout) {
  auto* panel = new QWidget(parent);
  layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 4, 0, 4);
  layout->setSpacing(spacing);
  return panel;
}

QWidget* modelPanel(const UploadSelection& selection, std::string_view icon,
                    std::string_view languageCode, std::function<void()> onContinue,
                    QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 12, layout);
  panel->setObjectName("convert.modelPanel");
  if (isLargeFile(selection.fileSizeBytes)) {
    layout->addWidget(makeLargeFileWarning(languageCode, panel));
  }
  auto* row = new ui::ConversionResumeRow(icon, std::move(onContinue), panel);
  row->setTexts(QString::fromStdString(selection.filename),
                QString::fromStdString(asciiUppercased(selection.ext)),
                ui::localized("convert.start", languageCode));
  layout->addWidget(row);
  return panel;
}

QWidget* notePanel(std::string_view headlineKey, const UploadSelection& selection,
                   std::string_view infoKey, std::string_view tipKey, std::string_view languageCode,
                   QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 10, layout);
  layout->addWidget(
      textLabel(ui::localized(headlineKey, languageCode), panel, {.scale = 1.1, .bold = true}));
  layout->addWidget(
      textLabel(QString::fromStdString(selection.filename), panel, {.scale = 1.3, .bold = true}));
  layout->addWidget(textLabel(ui::localized(infoKey, languageCode), panel, {.secondary = true}));
  if (!tipKey.empty()) layout->addWidget(textLabel(ui::localized(tipKey, languageCode), panel));
  return panel;
}

QWidget* unsupportedPanel(const UploadSelection& selection, std::string_view languageCode,
                          QWidget* parent) {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = stack(parent, 10, layout);
  panel->setObjectName("convert.unsupportedPanel");
  layout->addWidget(textLabel(ui::localized("convert.unsupported", languageCode), panel,
                              {.scale = 1.1, .bold = true}));
  layout->addWidget(
      textLabel(QString::fromStdString(selection.filename), panel, {.scale = 1.3, .bold = true}));
  const TextStyle note{.secondary = true};
  layout->addWidget(textLabel(
      QString::fromStdString(unsupportedTypeText(selection.ext, languageCode)), panel, note));
  layout->addWidget(
      textLabel(QString::fromStdString(localizedString(
                    "convert.supported", {std::string(supportedFormatsLine)}, languageCode)),
                panel, note));
  return panel;
}

}  // namespace

QWidget* makeLargeFileWarning(std::string_view languageCode, QWidget* parent) {
  auto* banner = new ui::StatusBanner(parent, ui::StatusBanner::Style::inlined);
  banner->setObjectName("convert.largeFileWarning");
  banner->show(localizedString("convert.largeFileWarning", {}, languageCode),
               ui::StatusBanner::Kind::warning);
  return banner;
}

QWidget* makeResultPanel(const std::optional<UploadSelection>& selection,
                         std::string_view languageCode, std::function<void()> onContinue,
                         QWidget* parent) {
  const ResultPanel panel = resultPanelFor(selection);
  switch (panel) {
    case ResultPanel::emptyState: {
      auto* empty = new ui::ConversionEmptyState(parent);
      empty->setObjectName("convert.emptyState");
      empty->setTexts(ui::localized("convert.noFileSelected", languageCode),
                      ui::localized("convert.noFileDescription", languageCode));
      return empty;
    }
    case ResultPanel::bundle: {
      QWidget* bundle = notePanel("convert.bundleFormat", *selection, "convert.bundleInfo",
                                  "convert.bundleTip", languageCode, parent);
      bundle->setObjectName("convert.bundlePanel");
      return bundle;
    }
    case ResultPanel::cad: {
      QWidget* cad =
          notePanel("convert.cadImport", *selection, "convert.cadInfo", {}, languageCode, parent);
      cad->setObjectName("convert.cadPanel");
      return cad;
    }
    case ResultPanel::unsupported:
      return unsupportedPanel(*selection, languageCode, parent);
    case ResultPanel::scene:
    case ResultPanel::obj:
    case ResultPanel::stl:
      return modelPanel(*selection, resultPanelIcon(panel), languageCode, std::move(onContinue),
                        parent);
  }
  return new QWidget(parent);
}

namespace {

// The capsule's padding and symbol, and the room around it for its shadow.
constexpr int hintPaddingX = 14;
constexpr int hintPaddingY = 9;
constexpr int hintSymbol = 18;
constexpr int hintSpacing = 10;
constexpr int hintShadow = 10;
constexpr int hintShadowDrop = 4;
constexpr int hintInset = 12;

QFont hintFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * 0.9);
  font.setWeight(QFont::DemiBold);
  return font;
}

}  // namespace

PreviewInteractionHint::PreviewInteractionHint(std::string_view languageCode, QWidget* preview)
    : QWidget(preview), text_(ui::localized("preview.interactionHint", languageCode)) {
  setObjectName("convert.interactionHint");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  if (preview != nullptr) preview->installEventFilter(this);
  place();
  show();
}

void PreviewInteractionHint::setShown(bool shown) {
  shown_ = shown;
  setVisible(shown);
  if (shown) place();
}

QSize PreviewInteractionHint::sizeHint() const {
  const QFontMetrics metrics(hintFont(font()));
  const int capsuleWidth =
      hintPaddingX * 2 + hintSymbol + hintSpacing + metrics.horizontalAdvance(text_) + 2;
  const int capsuleHeight = hintPaddingY * 2 + std::max(hintSymbol, metrics.height());
  return {capsuleWidth + 2 * hintShadow, capsuleHeight + 2 * hintShadow + hintShadowDrop};
}

void PreviewInteractionHint::place() {
  QWidget* preview = parentWidget();
  if (preview == nullptr) return;
  const QSize wanted = sizeHint();
  // The capsule keeps 12 from the sides; a narrow preview narrows it (its text is cut short).
  const int width = std::min(wanted.width(), preview->width() - 2 * (hintInset - hintShadow));
  setGeometry((preview->width() - width) / 2, hintInset - hintShadow, std::max(width, 0),
              wanted.height());
  raise();
}

void PreviewInteractionHint::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF capsule = QRectF(rect()).adjusted(hintShadow, hintShadow, -hintShadow,
                                                 -hintShadow - hintShadowDrop);
  const qreal radius = capsule.height() / 2;
  // A soft shadow, 4 below: rings of black that fade outwards, 12 % at their strongest.
  painter.setPen(Qt::NoPen);
  for (int ring = hintShadow; ring > 0; ring -= 2) {
    const qreal alpha = 0.12 * (1.0 - static_cast<qreal>(ring) / (hintShadow + 2)) / 2.5;
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)));
    const QRectF spread = capsule.translated(0, hintShadowDrop).adjusted(-ring, -ring, ring, ring);
    painter.drawRoundedRect(spread, radius + ring, radius + ring);
  }
  const bool dark = ui::isDarkPalette(palette());
  const ui::UiColors& colours = ui::uiColors(dark);
  // The ultra-thin material: the card colour, mostly see-through, with a hairline.
  QColor material = colours.cardBackground;
  material.setAlphaF(0.78F);
  painter.setBrush(material);
  painter.setPen(QPen(colours.cardBorder, 1));
  painter.drawRoundedRect(capsule, radius, radius);
  const QColor text = palette().color(QPalette::WindowText);
  qreal x = capsule.left() + hintPaddingX;
  ui::paintSymbol(painter,
                  QRectF(x, capsule.center().y() - hintSymbol / 2.0, hintSymbol, hintSymbol),
                  "hand.draw", text);
  x += hintSymbol + hintSpacing;
  painter.setFont(hintFont(font()));
  painter.setPen(text);
  const QRectF room(x, capsule.top(), capsule.right() - hintPaddingX - x, capsule.height());
  painter.drawText(room, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(text_, Qt::ElideRight,
                                                    static_cast<int>(room.width())));
}

bool PreviewInteractionHint::eventFilter(QObject* watched, QEvent* event) {
  if (watched != parentWidget()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Resize:
      place();
      break;
    case QEvent::MouseButtonPress:
      pressedAt_ = static_cast<QMouseEvent*>(event)->position();
      break;
    case QEvent::MouseButtonRelease:
      pressedAt_.reset();
      break;
    case QEvent::MouseMove: {
      const QPointF at = static_cast<QMouseEvent*>(event)->position();
      // A drag counts from one point on: a hand that only rests on the preview keeps the hint.
      if (shown_ && pressedAt_ && QLineF(*pressedAt_, at).length() >= 1.0) setShown(false);
      break;
    }
    case QEvent::Wheel:
      if (shown_ && !static_cast<QWheelEvent*>(event)->angleDelta().isNull()) setShown(false);
      break;
    case QEvent::NativeGesture: {
      const auto* gesture = static_cast<QNativeGestureEvent*>(event);
      if (shown_ && gesture->gestureType() == Qt::ZoomNativeGesture &&
          std::abs(gesture->value()) >= 0.01) {
        setShown(false);
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tessaria::convert
