// What the administrators' screens draw alike: localised and outside texts as plain-text labels,
// the named tints as colours, and the small chips of the rows and cards.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/views/admin/moderation_rules.hpp"
#include "platform/error.hpp"

class QLabel;
class QWidget;

namespace tessaria::AdminViewParts {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
QString localized(std::string_view key, std::string_view language,
                  const std::vector<FormatArgument>& arguments = {});
// Outside text never turns into markup or links.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
QColor tintColor(MarketplaceAdmin::Tint tint, const QPalette& palette);
QLabel* chip(const QString& text, QColor color);

}  // namespace tessaria::AdminViewParts
