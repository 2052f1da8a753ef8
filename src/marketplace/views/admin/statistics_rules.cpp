/*
 * Decides when the dashboard may load, which answers it accepts, and how its figures become text.
 * StatisticsLoad::begin hands out a ticket with a generation and the session token;
 * applyStatistics or applyFailure must bring that ticket back, and takes checks it before any
 * result is stored. area and refreshFailure read the resulting state, while the free functions
 * turn accepted figures into cards, panels and lines without keeping state.
 */
#include "marketplace/views/admin/statistics_rules.hpp"

#include <algorithm>
#include <charconv>

#include "localization/localizer.hpp"
#include "localization/text_format.hpp"

namespace Tessaria::MarketplaceStatistics {

namespace {

// A card whose value is a count, grouped in the screen's language.
struct CountCards {
  // Made once and shared by all the count cards of a grid.
  NumberFormatter numbers;
  // Metric keeps label, detail and symbol as views, so the text passed in has to outlive the card;
  // the callers here pass string literals. Only the formatted value is owned.
  Metric operator()(std::string_view label, std::int64_t value, std::string_view symbol,
                    std::optional<std::string_view> detail = std::nullopt) const {
    return Metric{label, detail, symbol, numbers.format(value)};
  }
};

}  // namespace

bool isAdministrator(const std::optional<AppSessionUser>& viewer) {
  return viewer && viewer->role == AppUserRole::admin;
}

std::optional<StatisticsLoad::Ticket> StatisticsLoad::begin(
    bool force, const std::optional<AppSessionUser>& viewer) {
  if (isLoading_) return std::nullopt;
  // Looks at the figures, not at earlier attempts: after a failed first load there are none, so
  // the next call loads again without force.
  if (!force && statistics_) return std::nullopt;
  if (!isAdministrator(viewer)) return std::nullopt;
  isLoading_ = true;
  errorMessage_.reset();
  // The number is raised before use, so the first ticket carries 1 and a new load makes older
  // tickets stale.
  return Ticket{++generation_, viewer->sessionToken};
}

bool StatisticsLoad::takes(const Ticket& ticket, const std::optional<AppSessionUser>& viewer) {
  // A stale ticket leaves isLoading_ alone, since the flag belongs to the newer load: an answer
  // for ticket 1 that comes while ticket 2 is out changes nothing.
  if (ticket.generation != generation_) return false;
  // Has to come before the session check. If a sign-out skipped it, isLoading_ would stay true and
  // begin would refuse each later load.
  isLoading_ = false;
  // Signed out, or in again as someone else, while the request was on its way.
  return viewer && viewer->sessionToken == ticket.sessionToken;
}

bool StatisticsLoad::applyStatistics(const Ticket& ticket,
                                     const std::optional<AppSessionUser>& viewer,
                                     MarketplaceAdminStatistics statistics) {
  if (!takes(ticket, viewer)) return false;
  // No error needs clearing here, as begin already did that for this load.
  statistics_ = std::move(statistics);
  return true;
}

bool StatisticsLoad::applyFailure(const Ticket& ticket,
                                  const std::optional<AppSessionUser>& viewer,
                                  std::string message) {
  if (!takes(ticket, viewer)) return false;
  // Figures from an earlier load stay, so area goes on reporting figures and refreshFailure
  // supplies this message.
  errorMessage_ = std::move(message);
  return true;
}

// The order of the tests is the rule: the viewer's role hides even figures already held, and
// figures win over a running load or a failure.
PageArea StatisticsLoad::area(const std::optional<AppSessionUser>& viewer) const {
  if (!isAdministrator(viewer)) return PageArea::unavailable;
  if (statistics_) return PageArea::figures;
  if (isLoading_) return PageArea::loading;
  if (errorMessage_) return PageArea::error;
  return PageArea::nothing;
}

const std::optional<std::string>& StatisticsLoad::refreshFailure() const {
  // The method returns a reference, so the empty result needs an object that outlives the call.
  static const std::optional<std::string> none;
  return statistics_ ? errorMessage_ : none;
}

std::vector<Metric> totalsMetrics(const MarketplaceAdminStatistics& statistics,
                                  std::string_view languageCode) {
  const CountCards card{makeNumberFormatter(languageCode)};
  const auto& totals = statistics.totals;
  const auto& growth = statistics.growth;
  // Marks the two cards that count the last seven days, new users and recent uploads; the others
  // have no detail line.
  constexpr std::string_view lastWeek = "statistics.last7Days";
  return {
      card("statistics.uploads", totals.uploads, "square.and.arrow.up"),
      card("statistics.downloads", totals.downloads, "arrow.down.circle"),
      card("statistics.likes", totals.likes, "heart.fill"),
      card("statistics.reports", totals.reports, "flag.fill"),
      card("statistics.users", totals.users, "person.2.fill"),
      card("statistics.newUsers", growth.newUsers7d, "person.badge.plus", lastWeek),
      card("statistics.boosts", totals.activeBoosts, "bolt.fill"),
      card("statistics.removed", totals.removedModels, "trash.fill"),
      card("statistics.uploads7d", growth.uploads7d, "calendar.badge.plus", lastWeek),
      Metric{"statistics.database", std::nullopt, "externaldrive.fill",
             formattedFileSize(totals.estimatedDatabaseBytes, languageCode)},
  };
}

std::vector<Metric> moderationMetrics(const MarketplaceAdminStatistics& statistics,
                                      std::string_view languageCode) {
  // The review time below does not go through this helper, because it is a fractional number of
  // hours and not a count.
  const CountCards card{makeNumberFormatter(languageCode)};
  const auto& m = statistics.moderation;
  return {
      card("statistics.moderation.openReports", m.openReports, "tray.full.fill"),
      card("statistics.moderation.urgentReports", m.urgentReports, "exclamationmark.triangle.fill"),
      card("statistics.moderation.legalReports", m.legalReviewReports, "doc.text.magnifyingglass"),
      card("statistics.moderation.abusiveReports", m.abusiveReports, "flag.slash.fill"),
      card("statistics.moderation.shadowed", m.softShadowedReporters, "eye.slash.fill"),
      card("statistics.moderation.penalties", m.reporterPenalties, "lock.fill"),
      card("statistics.moderation.removedByReports", m.removedByReports, "trash.fill"),
      Metric{"statistics.moderation.reviewTime", std::nullopt, "timer",
             reviewTimeText(m.averageReviewHours, languageCode)},
  };
}

std::vector<TopModelPanel> topModelPanels(const MarketplaceAdminStatistics& statistics,
                                          std::string_view languageCode) {
  const NumberFormatter numbers = makeNumberFormatter(languageCode);
  // The member pointer selects the figure to print, so one lambda serves all three rankings.
  const auto panel = [&](std::string_view title, std::string_view symbol,
                         const std::vector<MarketplaceModel>& models,
                         std::int64_t MarketplaceModel::*figure) {
    TopModelPanel result{title, symbol, {}};
    // Stops at the shorter of the list and the limit: seven models give five rows, three give
    // three, and an empty list gives a panel with a title and no rows.
    for (std::size_t i = 0; i < models.size() && i < topModelsShown; ++i) {
      // The row holds a copy of the model, so the panels stay valid after the statistics are
      // replaced.
      result.rows.push_back({models[i], numbers.format(models[i].*figure)});
    }
    return result;
  };
  const auto& top = statistics.topModels;
  return {
      panel("statistics.topDownloads", "arrow.down.circle", top.downloaded,
            &MarketplaceModel::downloadCount),
      panel("statistics.topLikes", "heart.fill", top.liked, &MarketplaceModel::likeCount),
      panel("statistics.topReports", "flag.fill", top.reported, &MarketplaceModel::reportCount),
  };
}

std::string reviewTimeText(double hours, std::string_view languageCode) {
  // to_chars, unlike printf, never takes the decimal mark of the process's C locale; the
  // language's own mark replaces its point.
  char buffer[330];  // the largest double has 309 digits
  // Rounds to one decimal: 12.34 becomes 12.3. The largest double needs 309 digits plus sign,
  // point and decimal, 312 characters, which fits the buffer.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, hours, std::chars_format::fixed, 1);
  if (result.ec != std::errc()) return "– h";
  // to_chars writes no terminating zero, so the end pointer sets the length.
  std::string text(buffer, result.ptr);
  // Fixed notation has no grouping marks, so the decimal point is the only one to replace: 1234.5
  // becomes 1234,5.
  if (languageCode == "de") std::replace(text.begin(), text.end(), '.', ',');
  return text + " h";
}

std::string generatedText(SessionTime generatedAt, std::string_view languageCode) {
  return localizedString("statistics.generated", {formattedDate(generatedAt, true, languageCode)},
                         languageCode);
}

}  // namespace Tessaria::MarketplaceStatistics
