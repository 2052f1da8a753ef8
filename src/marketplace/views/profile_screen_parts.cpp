/*
 * Builds label and placard widgets and puts a question in a message box. The labels made here all
 * start in plainLabel, which fixes the text format and the colour role; sizedLabel adds a font and
 * tint recolours that same role. A placard stacks such labels in a layout and hands back the
 * holder with its title label.
 */
#include "marketplace/views/profile_screen_parts.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPalette>
#include <QVBoxLayout>
#include <optional>

#include "platform/ui/kit_style.hpp"
#include "platform/ui/loading_indicator.hpp"

namespace Tessaria::ProfileScreenParts {

QLabel* plainLabel(const QString& value, QWidget* parent) {
  auto* label = new QLabel(value, parent);
  // Qt's default format guesses, and would render a value such as "<b>x</b>" as markup.
  label->setTextFormat(Qt::PlainText);
  // Its own text colour also inside a button (whose children draw in the button's colour).
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

QLabel* sizedLabel(const QString& value, double scale, QFont::Weight weight) {
  auto* label = plainLabel(value);
  // The scale applies to the label's own font size: 1.2 turns 10 points into 12.
  QFont font = label->font();
  font.setPointSizeF(font.pointSizeF() * scale);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

void tint(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  // Takes effect because plainLabel draws with the WindowText role; a label using another role
  // would keep its colour.
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

Placard placard(const QString& title, const QString& description, bool loading,
                const QColor& secondaryText, int minimumHeight) {
  auto* box = new QVBoxLayout;
  // Equal stretches above and below keep the content in the middle when the holder grows.
  box->addStretch(1);
  if (loading) box->addWidget(new UI::LoadingIndicator(std::nullopt, 20), 0, Qt::AlignHCenter);
  Placard made;
  made.title = sizedLabel(title, 1.2, QFont::DemiBold);
  box->addWidget(made.title, 0, Qt::AlignHCenter);
  if (!description.isEmpty()) {
    auto* line = plainLabel(description);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    tint(line, secondaryText);
    box->addWidget(line);
  }
  box->addStretch(1);
  made.holder = new QWidget;
  // Setting the layout makes the holder the parent of the labels and spinner, which had none until
  // now; the holder itself still needs a parent from the caller.
  made.holder->setLayout(box);
  made.holder->setMinimumHeight(minimumHeight);
  return made;
}

bool askInMessageBox(QWidget* parent, const QString& title, const QString& message, const QString& confirm,
                     bool destructive) {
  auto* box = new QMessageBox(parent);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(title);
  box->setText(message);
  auto* yes = box->addButton(confirm, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  box->addButton(QMessageBox::Cancel);
  return UI::askedYes(box, yes);
}

}  // namespace Tessaria::ProfileScreenParts
