/*
 * Splits a model's reports into those one decision covers and those listed apart from it. Reports
 * are told apart by id alone, and the order of the input lists is kept.
 */
#include "marketplace/views/admin/related_reports.hpp"

#include <algorithm>

namespace Tessaria::RelatedReports {

std::vector<MarketplaceReportInboxItem> sameReasonGroup(
    const MarketplaceReportInboxItem& current, const std::vector<MarketplaceReportInboxItem>& related) {
  std::vector<MarketplaceReportInboxItem> group{current};
  for (const auto& report : related) {
    // Checked before each addition, and the current report already counts: of nine matching
    // reports seven are taken.
    if (group.size() == maxGroupSize) break;
    if (report.reason == current.reason && report.id != current.id) group.push_back(report);
  }
  return group;
}

// Same-reason reports that no longer fitted the group are kept here, since membership and not the
// reason decides.
std::vector<MarketplaceReportInboxItem> outsideGroup(
    const std::vector<MarketplaceReportInboxItem>& group,
    const std::vector<MarketplaceReportInboxItem>& others) {
  std::vector<MarketplaceReportInboxItem> rest;
  for (const auto& report : others) {
    const bool grouped = std::any_of(group.begin(), group.end(),
                                     [&](const auto& member) { return member.id == report.id; });
    if (!grouped) rest.push_back(report);
  }
  return rest;
}

// Usable whether or not `related` contains the current report.
std::vector<MarketplaceReportInboxItem> otherReports(
    const MarketplaceReportInboxItem& current, const std::vector<MarketplaceReportInboxItem>& related) {
  std::vector<MarketplaceReportInboxItem> others;
  for (const auto& report : related)
    if (report.id != current.id) others.push_back(report);
  return others;
}

}  // namespace Tessaria::RelatedReports
