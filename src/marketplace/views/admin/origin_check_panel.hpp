// The origin check of an upload: its original file name and the two searches for it on the
// outside model site (downloadable models under the allowed licences, and an open search), each
// opening in the browser. The licence check of a copyright report shows the same searches.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/views/admin/origin_check.hpp"

class QHBoxLayout;

namespace Tessaria {

// A row of up to two search buttons; none is added for a search without an address. The
// buttons are named "originLicensedSearch" and "originOpenSearch". The licensed search stands
// out in the origin check of an event; beside a report's decisions both are plain.
QHBoxLayout* originSearchButtons(const std::optional<std::string>& licensed,
                                 const std::optional<std::string>& open, std::string_view language,
                                 const std::function<void(const std::string& url)>& openURL,
                                 QWidget* parent, bool licensedStandsOut = true);

class OriginCheckPanel : public QWidget {
 public:
  OriginCheckPanel(const OriginCheck::OriginSearches& searches, std::string_view language,
                   std::function<void(const std::string& url)> openURL, QWidget* parent = nullptr);
};

}  // namespace Tessaria
