/*
 * Draws the rounded card background and runs the row that reports a saved file. The row works from
 * an optional path: setFile stores it, words the label and tooltip from it and shows or hides the
 * row, and the button's click reads it again. setLanguage goes back through setFile, so the
 * sentence is built in one place. Colours and the folder icon come from restyle, run at
 * construction and on each palette change.
 */
#include "library/views/library_view_parts.hpp"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::LibraryViews {

RoundedPanel::RoundedPanel(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = colors.cardBackground;
  fill.setAlphaF(0.85f);
  painter.setPen(QPen(colors.cardBorder, 1));
  painter.setBrush(fill);
  // A 1-pixel outline is centred on its path, so half a pixel comes off each side: a 100 by 40
  // widget draws from 0.5 to 99.5 across and 0.5 to 39.5 down, and the stroke stays whole and
  // sharp.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}

SavedFileRow::SavedFileRow(std::string languageCode, QWidget* parent)
    : QWidget(parent), languageCode_(std::move(languageCode)) {
  setObjectName("saved.exportSaved");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  line_ = new QLabel(this);
  line_->setWordWrap(true);
  line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont small = line_->font();
  small.setPointSizeF(9);
  line_->setFont(small);
  row->addWidget(line_, 1);
  showInFolder_ = new QPushButton(UI::localized("saved.export.showInFolder", languageCode_), this);
  showInFolder_->setObjectName("saved.showInFolder");
  // The path is read at the click, so this one connection serves whichever file was set last.
  connect(showInFolder_, &QPushButton::clicked, this, [this] {
    if (file_) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file_->parent_path().string())));
    }
  });
  row->addWidget(showInFolder_);
  // restyle uses both children, so it can run only once they exist.
  restyle();
  hide();
}

void SavedFileRow::setFile(const std::optional<std::filesystem::path>& file) {
  file_ = file;
  if (file_) {
    line_->setText(QString::fromStdString(localizedString("saved.export.savedTo", {file_->string()}, languageCode_)));
    line_->setToolTip(QString::fromStdString(file_->string()));
  }
  setVisible(file_.has_value());
}

void SavedFileRow::setLanguage(std::string languageCode) {
  languageCode_ = std::move(languageCode);
  showInFolder_->setText(UI::localized("saved.export.showInFolder", languageCode_));
  setFile(file_);
}

void SavedFileRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) restyle();
}

void SavedFileRow::restyle() {
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  QPalette shades = line_->palette();
  shades.setColor(QPalette::WindowText, colors.secondaryText);
  line_->setPalette(shades);
  showInFolder_->setIcon(UI::symbolIcon("folder", colors.text, 14));
}

}  // namespace Tessaria::LibraryViews
