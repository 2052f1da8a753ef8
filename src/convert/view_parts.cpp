/*
 * Builds small widgets and button texts with a shared look for the views that use them. The
 * widgets get the caller's parent, which owns them by Qt's rules, so the returned pointers are not
 * to be kept beyond it. errorText starts from textLabel and changes only the colour.
 */
#include "convert/view_parts.hpp"

#include <QAbstractButton>

#include "convert/convert_services.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::Convert {

QLabel* textLabel(const QString& text, QWidget* parent, TextStyle style) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  if (style.centred) label->setAlignment(Qt::AlignHCenter);
  QFont font = label->font();
  // Scales the font the label already has: 1.5 turns 10 points into 15.
  if (style.scale != 1.0) font.setPointSizeF(font.pointSizeF() * style.scale);
  if (style.bold) font.setWeight(QFont::DemiBold);
  label->setFont(font);
  if (style.secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QLabel* errorText(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, parent);
  QPalette colours = label->palette();
  // Recolours the WindowText role, which a label draws with unless told otherwise; the plain style
  // leaves that role in place. The shade is chosen once, from the palette at this moment.
  colours.setColor(QPalette::WindowText, UI::uiColors(UI::isDarkPalette(colours)).danger);
  label->setPalette(colours);
  return label;
}

QLabel* pageTitle(const QString& text, QWidget* parent) {
  auto* title = new QLabel(text, parent);
  title->setObjectName("convert.pageTitle");
  QFont font = title->font();
  font.setPointSizeF(27);
  font.setWeight(QFont::Bold);
  title->setFont(font);
  return title;
}

UI::InlineBackButton* popButton(QWidget* page, std::string_view languageCode) {
  auto* back = new UI::InlineBackButton(page);
  back->setObjectName("convert.back");
  back->setTitle(UI::localized("back", languageCode));
  // The stack is looked up at the click, not when the button is built, and without one the click
  // does nothing. With `page` as context the connection ends when the page is destroyed.
  QObject::connect(back, &QAbstractButton::clicked, page, [page] {
    if (NavigationStack* stack = navigationOf(page)) stack->pop();
  });
  return back;
}

QString buttonTitle(std::string_view key, std::string_view languageCode) {
  return UI::localized(key, languageCode).replace('&', QStringLiteral("&&"));
}

void makeProminent(QAbstractButton* button) {
  button->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                     " border: none; border-radius: 10px; padding: 8px 16px; font-weight: 700; }") +
      UI::disabledFilledButtonRule(UI::uiColors(UI::isDarkPalette(button->palette()))));
}

}  // namespace Tessaria::Convert
