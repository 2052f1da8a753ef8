/*
 * Builds the row of search buttons for the outside model site and the small panel that shows an
 * upload's file name above that row. The addresses arrive ready made: a search without one gets no
 * button, and a click hands the address to the caller's openURL. OriginCheckPanel calls
 * originSearchButtons for its second line, and other screens can place the same row in their own
 * layout.
 */
#include "marketplace/views/admin/origin_check_panel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "marketplace/views/admin/admin_view_parts.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

using namespace AdminViewParts;

// The buttons are children of `parent`, but the returned layout has no owner until the caller adds
// it to one. Colours are picked from the palette of `parent` at this moment, so `parent` must not
// be null.
QHBoxLayout* originSearchButtons(const std::optional<std::string>& licensed,
                                 const std::optional<std::string>& open, std::string_view language,
                                 const std::function<void(const std::string& url)>& openURL,
                                 QWidget* parent, bool licensedStandsOut) {
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  const auto& colors = UI::uiColors(UI::isDarkPalette(parent->palette()));
  // Captures by reference, which holds because it is only called before this function returns.
  const auto add = [&](const std::string& url, const char* name, std::string_view key,
                       std::string_view symbol, bool prominent) {
    auto* button = new QPushButton(localized(key, language), parent);
    button->setObjectName(name);
    button->setProperty("url", qs(url));
    button->setIcon(
        UI::symbolIcon(symbol, prominent ? colors.accentText : colors.text, 16));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (prominent) {
      button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2;"
                                           " border-radius: 6px; padding: 6px 10px; }")
                                .arg(colors.accent.name(), colors.accentText.name()));
    }
    // The click handler outlives this call, so it copies openURL and url; with an empty openURL a
    // click does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [openURL, url] {
      if (openURL) openURL(url);
    });
    // Equal stretch: two buttons share the width evenly, one alone fills the row.
    row->addWidget(button, 1);
  };
  if (licensed)
    add(*licensed, "originLicensedSearch", "admin.reports.openSketchfabLicensed",
        "arrow.up.right.square", licensedStandsOut);
  if (open) add(*open, "originOpenSearch", "admin.reports.openSketchfabSearch", "magnifyingglass", false);
  return row;
}

OriginCheckPanel::OriginCheckPanel(const OriginCheck::OriginSearches& searches,
                                   std::string_view language,
                                   std::function<void(const std::string& url)> openURL,
                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName("originCheck");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The file name is the uploader's text.
  auto* name = plainLabel(qs(searches.fileName), this);
  name->setObjectName("originFileName");
  name->setWordWrap(true);
  column->addLayout(captionedValueRow(localized("admin.reports.originalFile", language), name, this));
  column->addLayout(originSearchButtons(searches.licensed, searches.open, language, openURL, this));
}

}  // namespace Tessaria
