/*
 * Exercises the plain marketplace values without any client or transport. The tests count the
 * filters in effect, map enumeration cases to their raw texts and back, apply an accepted report
 * to a model and send the small records through JSON. They build their own values and share no
 * state, so they can run in any order. Several aggregates are filled by position, which ties these
 * tests to the field order of the structs.
 */
#include "marketplace/client/marketplace_model.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "core/json_coding.hpp"

namespace Tessaria {
namespace {

using FileType = MarketplaceFilters::FileTypeFilter;

TEST(MarketplaceModelTest, CountsTheFiltersInEffect) {
  MarketplaceFilters filters;
  EXPECT_EQ(filters.activeFilterCount(), 0);
  // A limit counts as a filter only below 250,000: 249,999 and 0 give 1, while 250,000 and 300,000
  // give 0. A plain "differs from the default" check would fail at 300,000.
  const std::pair<std::int64_t, int> limits[] = {{249'999, 1}, {250'000, 0}, {300'000, 0}, {0, 1}};
  for (const auto& [limit, count] : limits) {
    filters.maxBlockCount = limit;
    EXPECT_EQ(filters.activeFilterCount(), count) << limit;
  }
  // The values follow the declaration order of the fields, and each differs from its default, so
  // all six count.
  filters = {FileType::stl, MarketplaceFilters::SourceKindFilter::downloadAI, 10,
             MarketplaceSortMode::newest, MarketplaceModerationStatus::removed, true};
  EXPECT_EQ(filters.activeFilterCount(), 6);
}

TEST(MarketplaceModelTest, MapsFileTypesToInputKindsByName) {
  EXPECT_EQ(inputKindOf(FileType::all), std::nullopt);
  EXPECT_EQ(inputKindOf(FileType::other), ModelInputKind::unknown);
  EXPECT_EQ(inputKindOf(FileType::stl), ModelInputKind::stl);
  EXPECT_EQ(inputKindOf(FileType::ai), ModelInputKind::ai);
  EXPECT_EQ(rawValue(FileType::threeMF), "threeMF");
  // The filter and the input kind have separate raw texts, here "threeMF" and "3mf", so one can't
  // stand in for the other.
  EXPECT_EQ(rawValue(*inputKindOf(FileType::threeMF)), "3mf");
  EXPECT_EQ(rawValue(FileType::threeDS), "3ds");
  EXPECT_EQ(displayName(FileType::bedrockStructure), "Minecraft Bedrock (.mcstructure)");
  // Every case reads back from its raw text, and each names a distinct input kind.
  std::set<ModelInputKind> kinds;
  for (const FileType filter : allFileTypeFilters()) {
    EXPECT_EQ(fileTypeFilterFromRaw(rawValue(filter)), filter) << rawValue(filter);
    // The filter "all" has no input kind and is skipped. The insert reports false on a duplicate,
    // so two filters that share a kind fail here.
    if (const auto kind = inputKindOf(filter)) {
      EXPECT_TRUE(kinds.insert(*kind).second);
    }
  }
  // There are 21 file type filters; without "all", 20 kinds remain.
  EXPECT_EQ(kinds.size(), 20U) << "every input kind has its filter";
  // Raw texts match by exact case, and "nbt" shows that a kind's text need not resemble its case
  // name.
  EXPECT_EQ(inputKindFromRaw("STL"), std::nullopt);
  EXPECT_EQ(inputKindFromRaw("nbt"), ModelInputKind::javaStructure);
  EXPECT_EQ(rawValue(*sourceOf(MarketplaceFilters::SourceKindFilter::downloadAI)), "download_ai");
  EXPECT_EQ(rawValue(MarketplaceFilters::SourceKindFilter::downloadAI), "downloadAI");
  EXPECT_EQ(moderationStatusFromRaw("public"), MarketplaceModerationStatus::listed);
  EXPECT_EQ(moderationStatusFromRaw("Public"), std::nullopt);
  EXPECT_EQ(reportReasonFromRaw("spam_or_misleading"), MarketplaceReportReason::spamOrMisleading);
  EXPECT_EQ(titleKey(MarketplaceRemovalReason::policyViolation), "market.remove.reason.policy");
}

TEST(MarketplaceModelTest, AppliesAnAcceptedReport) {
  MarketplaceModel model;
  model.reportCount = 2;
  // The last value is canEditTags; it starts as false so that the loop can see it carried over
  // unchanged.
  model.permissions = {true, true, true, true, true, true, false};
  struct Case {
    std::optional<std::int64_t> count;
    std::optional<std::string> status;
    std::optional<bool> sharedBefore;
    std::int64_t reportCount;
    MarketplaceModerationStatus moderation;
    bool publicLink;
  };
  // The public link needs both the earlier permission and a model that is still listed. In the
  // fourth case "hidden" is no known status, so the model stays listed, yet the count of 3 is
  // still taken.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, 2, MarketplaceModerationStatus::listed, true},
      {std::nullopt, std::nullopt, std::nullopt, 2, MarketplaceModerationStatus::listed, false},
      {5, "quarantined", true, 5, MarketplaceModerationStatus::quarantined, false},
      {3, "hidden", true, 3, MarketplaceModerationStatus::listed, false},
      {std::nullopt, "public", false, 2, MarketplaceModerationStatus::listed, false},
  };
  for (const Case& c : cases) {
    // Only this field needs resetting for each case, because applyingReport is const and returns a
    // new model.
    model.permissions.canSharePublicLink = c.sharedBefore;
    const MarketplaceModel reported = model.applyingReport(c.count, c.status);
    EXPECT_EQ(reported.reportCount, c.reportCount);
    EXPECT_EQ(reported.moderationStatus, c.moderation);
    // An empty optional does not equal false, so this also demands that an unknown permission
    // comes out as a definite false.
    EXPECT_EQ(reported.permissions.canSharePublicLink, c.publicLink);
    EXPECT_TRUE(reported.viewerHasReported);
    EXPECT_FALSE(reported.permissions.canReport);
    EXPECT_TRUE(reported.permissions.canEdit && reported.permissions.canLike);
    EXPECT_EQ(reported.permissions.canEditTags, false);
  }
  MarketplaceModel other = model;
  other.previewImageData = "x";
  EXPECT_NE(other, model);
}

TEST(MarketplaceModelTest, CodesPermissionsMeshesAndReasonCounts) {
  const MarketplaceModelPermissions permissions{true, false, true, false, true, std::nullopt, true};
  EXPECT_EQ(permissionsFromJson(toJson(permissions)), permissions);
  // An unset permission is left out altogether, not written as null.
  EXPECT_FALSE(toJson(permissions).contains("canSharePublicLink"));
  MarketplaceMeshInfo mesh;
  mesh.available = true;
  mesh.vertexCount = 3;
  mesh.source = "server";
  EXPECT_EQ(meshInfoFromJson(toJson(mesh)), mesh);
  const MarketplaceReportReasonCount count{MarketplaceReportReason::hateOrExtremism, 4};
  EXPECT_EQ(reportReasonCountFromJson(toJson(count)), count);

  // Required keys missing or of another type, and unknown reasons, are refused.
  const nlohmann::json refused[] = {
      {{"canEdit", true}, {"canDelete", true}, {"canShare", true}, {"canLike", true}},
      {{"canEdit", true}, {"canDelete", true}, {"canShare", 1}, {"canLike", true}, {"canReport", true}},
  };
  // The first object lacks canReport; the second gives canShare as the number 1, which is not
  // accepted as true.
  for (const nlohmann::json& json : refused) EXPECT_THROW(permissionsFromJson(json), JSONDecodingError);
  EXPECT_THROW(meshInfoFromJson({{"available", true}, {"vertexCount", 1}, {"triangleCount", 1}}),
               JSONDecodingError);
  // The stored text is "other_violation". Unlike the report inbox, this reader refuses an unknown
  // reason instead of falling back to otherViolation.
  EXPECT_THROW(reportReasonCountFromJson({{"reason", "other"}, {"count", 1}}), JSONDecodingError);
  EXPECT_THROW(reportReasonCountFromJson({{"reason", "other_violation"}, {"count", "1"}}),
               JSONDecodingError);
  EXPECT_NO_THROW(reportReasonCountFromJson({{"reason", "other_violation"}, {"count", 1}, {"x", 2}}));
}

}  // namespace
}  // namespace Tessaria
