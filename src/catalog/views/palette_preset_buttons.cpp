/*
 * Keeps one or two preset buttons in step with a block selection that other code can change as
 * well. A press writes the preset's IDs into the selection, and the observer registered in the
 * constructor calls refresh(), which derives the look of the buttons from the selection itself. No
 * layout object is used: place() positions the children by hand, after a resize and after a
 * refresh, from the size hints that sizeHint() and heightForWidth() also build on.
 */
#include "catalog/views/palette_preset_buttons.hpp"

#include <QResizeEvent>
#include <algorithm>

#include "catalog/views/block_picker_controls.hpp"
#include "localization/language_store.hpp"
#include "localization/views/ui_text.hpp"

namespace Tessaria::UI {

namespace {
constexpr int spacing = 10;
}

PalettePresetButtons::PalettePresetButtons(std::vector<std::string> standardBlockIDs,
                                           std::vector<std::string> allColorBlockIDs,
                                           BlockSelection& selection,
                                           const AppLanguageStore& language, QWidget* parent)
    : QWidget(parent),
      standardIDs_(std::move(standardBlockIDs)),
      allColorIDs_(std::move(allColorBlockIDs)),
      selection_(selection),
      language_(language) {
  standard_ = new TintedButton(TintedButton::Look::bordered, false, this);
  standard_->setObjectName("conversion.palette.standard");
  QObject::connect(standard_, &QAbstractButton::clicked, this,
                   [this] { press(standardPreset()); });
  // Tests the member because the parameter has already been moved from. With an empty list more_
  // stays null, which the methods below check before using it.
  if (!allColorIDs_.empty()) {
    more_ = new TintedButton(TintedButton::Look::bordered, false, this);
    more_->setObjectName("conversion.palette.moreColors");
    QObject::connect(more_, &QAbstractButton::clicked, this, [this] { press(morePreset()); });
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  observation_ = selection_.changes().observe([this] { refresh(); });
  refresh();
}

// The callback captures this, so it has to go before the widget does; the selection must therefore
// still exist here.
PalettePresetButtons::~PalettePresetButtons() { selection_.changes().remove(observation_); }

void PalettePresetButtons::press(const PalettePreset& preset) {
  // A selected preset is not toggled off.
  if (preset.isSelected(selection_.ids())) return;
  // The buttons are not touched here; they follow once the selection notifies the observer.
  selection_.replace(preset.pressed(selection_.ids()));
}

// Only the selection is observed, so after a language change the owner has to call this.
void PalettePresetButtons::refresh() {
  const std::string_view language = language_.effectiveLanguageCode();
  const auto show = [&](TintedButton* button, const PalettePreset& preset,
                        std::string_view idleSymbol) {
    const bool selected = preset.isSelected(selection_.ids());
    const QString title = QString::fromStdString(preset.title(language));
    button->setText(title);
    button->setAccessibleName(title);
    button->setAccessibleDescription(
        selected ? QString::fromStdString(localizedString("accessibility.selected", {}, language))
                 : QString());
    button->setSymbol(selected ? "checkmark.circle.fill" : idleSymbol);
    button->setTint(QColor(), !selected);
    button->updateGeometry();
  };
  show(standard_, standardPreset(), "paintpalette");
  standard_->setEnabled(!standardIDs_.empty());
  if (more_ != nullptr) {
    show(more_, morePreset(), "paintpalette.fill");
    more_->setToolTip(localized("convert.moreColorsHint", language));
  }
  // New titles can change the size hints while the width stays the same, and then no resize event
  // arrives, so the children are placed here too.
  updateGeometry();
  place(width());
}

QSize PalettePresetButtons::sizeHint() const {
  QSize size = standard_->sizeHint();
  if (more_ != nullptr) {
    size.rwidth() += spacing + more_->sizeHint().width();
    size.rheight() = std::max(size.height(), more_->sizeHint().height());
  }
  return size;
}

// With hints of 120x30 and 140x32 the row needs 120 + 10 + 140 = 270: a width of 270 gives height
// 32, a width of 269 gives the column's 30 + 10 + 32 = 72.
int PalettePresetButtons::heightForWidth(int width) const {
  if (more_ == nullptr || width >= sizeHint().width()) return sizeHint().height();
  return standard_->sizeHint().height() + spacing + more_->sizeHint().height();
}

void PalettePresetButtons::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(event->size().width());
}

void PalettePresetButtons::place(int width) {
  // Must stay the same test as in heightForWidth(), or the reserved height would not fit the
  // arrangement.
  row_ = more_ == nullptr || width >= sizeHint().width();
  const QSize first = standard_->sizeHint();
  standard_->setGeometry(0, 0, first.width(), first.height());
  if (more_ == nullptr) return;
  const QSize second = more_->sizeHint();
  if (row_) {
    more_->setGeometry(first.width() + spacing, 0, second.width(), second.height());
  } else {
    more_->setGeometry(0, first.height() + spacing, second.width(), second.height());
  }
}

}  // namespace Tessaria::UI
