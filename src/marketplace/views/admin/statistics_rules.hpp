// The statistics dashboard without Qt: the load and its state (one request at a time, figures
// kept across failed refreshes, answers for an account that is no longer signed in dropped),
// which part of the page shows, and the metric cards, top-model panels and lines it draws, with
// their texts and formatted figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/session_user.hpp"
#include "marketplace/client/marketplace_user_records.hpp"

namespace Tessaria::MarketplaceStatistics {

// What the page shows below its header.
enum class PageArea {
  // Nobody signed in, or not an administrator: the admin-only placeholder.
  unavailable,
  // The first load runs.
  loading,
  // The first load failed: the error placeholder with the failure's text.
  error,
  // No figures, no failure, no load (before the first load starts).
  nothing,
  // The figures, also while a refresh runs or after one failed.
  figures,
};

bool isAdministrator(const std::optional<AppSessionUser>& viewer);

class StatisticsLoad {
 public:
  struct Ticket {
    std::uint64_t generation = 0;
    std::string sessionToken;
  };

  // None when nothing is to be sent: a load runs, figures are held and `force` is false, nobody
  // is signed in or the viewer is not an administrator. Otherwise the load starts: the last
  // failure is forgotten.
  std::optional<Ticket> begin(bool force, const std::optional<AppSessionUser>& viewer);
  // The answer of the load started with `ticket`; `viewer` is who is signed in when it arrives.
  // An answer for another session than the one it was asked with only ends the load. Returns
  // whether the answer was taken.
  bool applyStatistics(const Ticket& ticket, const std::optional<AppSessionUser>& viewer,
                       MarketplaceAdminStatistics statistics);
  bool applyFailure(const Ticket& ticket, const std::optional<AppSessionUser>& viewer,
                    std::string message);

  const std::optional<MarketplaceAdminStatistics>& statistics() const { return statistics_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  PageArea area(const std::optional<AppSessionUser>& viewer) const;
  // The failure of a refresh while figures stay on screen: said above them.
  const std::optional<std::string>& refreshFailure() const;

 private:
  bool takes(const Ticket& ticket, const std::optional<AppSessionUser>& viewer);

  std::optional<MarketplaceAdminStatistics> statistics_;
  std::optional<std::string> errorMessage_;
  std::uint64_t generation_ = 0;
  bool isLoading_ = false;
};

// One card of the totals or the moderation grid.
struct Metric {
  std::string_view labelKey;
  // The line under the label; none for most cards.
  std::optional<std::string_view> detailKey;
  std::string_view symbol;
  std::string value;
  bool operator==(const Metric&) const = default;
};

// The ten cards of the totals, row by row.
std::vector<Metric> totalsMetrics(const MarketplaceAdminStatistics& statistics,
                                  std::string_view languageCode);
// The eight cards of the moderation grid.
std::vector<Metric> moderationMetrics(const MarketplaceAdminStatistics& statistics,
                                      std::string_view languageCode);

// A panel of most downloaded, liked or reported models: the first five in the order received,
// each with the figure the panel is about.
inline constexpr std::size_t topModelsShown = 5;
struct TopModelRow {
  MarketplaceModel model;
  std::string figure;
};
struct TopModelPanel {
  std::string_view titleKey;
  std::string_view symbol;
  std::vector<TopModelRow> rows;
};
std::vector<TopModelPanel> topModelPanels(const MarketplaceAdminStatistics& statistics,
                                          std::string_view languageCode);

// Hours with one decimal and the language's decimal mark, whatever the process locale:
// "12.3 h", "12,3 h".
std::string reviewTimeText(double hours, std::string_view languageCode);
// "Generated" with the time in the system's locale.
std::string generatedText(SessionTime generatedAt, std::string_view languageCode);

}  // namespace Tessaria::MarketplaceStatistics
