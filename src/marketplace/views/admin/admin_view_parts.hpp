// What the administrators' screens draw alike: localised and outside texts as plain-text labels,
// the named tints as colours, the small chips of the rows and cards, symbol tiles, the card look
// of the moderation screens, pressable rows, and dates in the screen's language.
#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPalette>
#include <functional>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "platform/error.hpp"

class QImage;
class QKeyEvent;
class QLayout;
class QLabel;
class QMouseEvent;
class QHBoxLayout;
class QWidget;

namespace Tessaria::AdminViewParts {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
QString localized(std::string_view key, std::string_view language,
                  const std::vector<FormatArgument>& arguments = {});
// Outside text never turns into markup or links.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// A row of a small caption in the placeholder colour and a value in plain, selectable text (the
// uploader's text), as the review's file and uploader rows read. The value takes the rest.
QHBoxLayout* captionedValueRow(const QString& caption, QLabel* value, QWidget* parent);
QColor tintColor(MarketplaceAdmin::Tint tint, const QPalette& palette);
QLabel* chip(const QString& text, QColor color);
// A confirmation in a message box with plain text; true when `confirm` was pressed.
bool askWithMessageBox(QWidget* parent, const QString& title, const QString& message,
                       const QString& confirm, bool destructive);

// Bold, or in the secondary colour and wrapping.
QLabel* headingLabel(const QString& text);
QLabel* secondaryLabel(const QString& text);
// A symbol of the icon set in `color`; a name the set lacks shows its nearest relative.
QIcon symbolIcon(std::string_view symbol, QColor color, int side);
// The symbol in front of `text` (taken over), `spacing` apart, in a row of its own.
QWidget* symbolBeside(std::string_view symbol, QColor color, int side, QLabel* text, int spacing);
// The symbol centred on a rounded tile of its colour.
QLabel* symbolTile(std::string_view symbol, QColor color, int side, int iconSide);
// The card of the moderation screens: a faint rounded panel with a hairline border, its content
// in a vertical layout; `name` is its object name.
QFrame* moderationCard(const QString& name, QWidget* parent = nullptr);

// Takes every item out of `layout` and deletes it, with the widgets of a nested layout.
void clearLayout(QLayout* layout);

// Loads a model's cover; `arrived` runs on the UI thread (a null image when there is none).
using CoverLoader = std::function<void(const MarketplaceModel& model, const std::string& token,
                                       std::function<void(const QImage&)> arrived)>;
// The model's cover in a `side` square with rounded corners, aspect-filled; a placeholder until
// it arrives (and without a loader). Its property "coverLoaded" turns true once it shows.
QLabel* coverTile(const CoverLoader& load, const std::string& token, const MarketplaceModel& model,
                  int side, int radius, QWidget* parent = nullptr);

// A date with its time of day, or the date alone, as every screen of the program words them in
// the language of `languageCode` ("Dec 31, 2026, 12:14 AM", "31. Dez. 2026, 00:14").
QString dateTimeText(SessionTime time, std::string_view languageCode);
QString dateText(SessionTime time, std::string_view languageCode);

// A row or card that is pressed with the mouse, or with Space or Return while focused.
class PressableFrame : public QFrame {
 public:
  explicit PressableFrame(std::function<void()> activate, QWidget* parent = nullptr);
  // A part of the frame that takes the mouse itself (a label whose text can be selected): a
  // click on it presses the frame all the same, a drag over it selects its text.
  void pressedThrough(QWidget* part);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> activate_;
  // Where the press on a part went down, to tell a click from a drag.
  QPointF pressedAt_;
};

}  // namespace Tessaria::AdminViewParts
