// The outside-site searches as tables: the file names and search texts of the origin check and
// of the licence check, the addresses with their query items in order, the site setting.
#include "marketplace/views/admin/origin_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/user_defaults.hpp"

namespace Tessaria {
namespace {

using namespace OriginCheck;

const std::optional<std::string> page = "https://models.example/search";

TEST(OriginCheck, FileNameAndSearchTextFollowTheSources) {
  using Details = std::map<std::string, std::string>;
  const struct {
    std::optional<std::string> modelID;
    std::optional<std::string> fileName;
    Details details;
    std::optional<std::string> title;
    std::optional<std::string> shown;
    std::string search;
  } cases[] = {
      {"m1", "  uploads/2024/dragon_red-big.final.stl \n", {}, "Dragon", "dragon_red-big.final.stl",
       "dragon red big final"},
      {"m1", std::nullopt, {{"sourceFilename", "castle.obj"}}, "Castle", "castle.obj", "castle"},
      // The details count only when the model's own name is absent, not when it is blank.
      {"m1", "  ", {{"sourceFilename", "castle.obj"}}, "Castle", std::nullopt, "Castle"},
      {std::nullopt, "castle.obj", {}, "Castle", std::nullopt, "Castle"},
      {"m1", "__.obj", {}, " Old Tower ", "__.obj", " Old Tower "},
      {"m1", "__.obj", {}, std::nullopt, "__.obj", ""},
      {"m1", "folder/", {}, "T", "folder", "folder"},
      {"m1", "///", {}, "T", std::nullopt, "T"},
      {"m1", "README", {}, "T", "README", "README"},
  };
  for (const auto& c : cases) {
    const UploadOrigin origin{c.modelID, c.fileName, c.details, c.title};
    SCOPED_TRACE(c.fileName.value_or("<none>"));
    EXPECT_EQ(originalFileName(origin), c.shown);
    EXPECT_EQ(originSearchText(origin), c.search);
  }
}

TEST(OriginCheck, AddressesCarryTheLicencesTwiceAndTheTypeLast) {
  const UploadOrigin origin{"m1", "dragon_red-big.final.stl", {}, "Dragon"};
  const auto searches = originSearches(origin, page);
  ASSERT_TRUE(searches);
  EXPECT_EQ(searches->fileName, "dragon_red-big.final.stl");
  EXPECT_EQ(searches->licensed,
            "https://models.example/search?features=downloadable&licenses="
            "72eb2b1960364637901eacce19283624&licenses=7c23a1ba438d4306920229c12afcb5f9"
            "&q=dragon%20red%20big%20final&type=models");
  EXPECT_EQ(searches->open, "https://models.example/search?q=dragon%20red%20big%20final&type=models");
  // Outside text stays inside its query value.
  const auto hostile = originSearches({"m1", "a&type=x#b.stl", {}, {}}, page);
  EXPECT_EQ(hostile->open, "https://models.example/search?q=a%26type%3Dx%23b&type=models");

  // An empty search text keeps the file-name row but offers no search.
  const auto bare = originSearches({"m1", "__.obj", {}, std::nullopt}, page);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->licensed);
  EXPECT_FALSE(bare->open);
  // No search page: no addresses either.
  EXPECT_FALSE(originSearches(origin, std::nullopt)->open);
  EXPECT_FALSE(originSearches({std::nullopt, "x.stl", {}, {}}, page));
}

TEST(OriginCheck, TheSitesSearchPageNeedsAnHTTPSAddress) {
  const struct {
    std::string_view site;
    std::optional<std::string> page;
  } cases[] = {
      {"https://sketchfab.com", "https://sketchfab.com/search"},
      {"https://127.0.0.1:8443/somewhere?x=1", "https://127.0.0.1:8443/search"},
      {"http://models.example", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(searchPage(c.site), c.page) << c.site;

  const auto folder = std::filesystem::path(::testing::TempDir()) / "origin-check-defaults";
  std::filesystem::create_directories(folder);
  UserDefaults defaults(folder / "defaults.json");
  defaults.remove(siteSettingKey);
  const auto none = [](std::string_view) { return std::optional<std::string>(); };
  EXPECT_EQ(modelSiteURL(defaults, none), "https://sketchfab.com");
  defaults.set(siteSettingKey, " https://setting.example ");
  EXPECT_EQ(modelSiteURL(defaults, none), "https://setting.example");
  const auto environment = [](std::string_view name) {
    return name == siteEnvironmentVariable ? std::optional<std::string>("https://env.example")
                                           : std::nullopt;
  };
  EXPECT_EQ(modelSiteURL(defaults, environment), "https://env.example");
}

MarketplaceReportInboxItem copyrightReport() {
  MarketplaceReportInboxItem report;
  report.id = "r1";
  report.modelID = "m1";
  report.modelTitle = "Red Dragon";
  report.modelSourceFilename = "uploads/Red_Dragon-big.final.stl";
  return report;
}

TEST(OriginCheck, AnUploadsReviewNamesTheFileWithoutTheSitesSearches) {
  MarketplaceModel model;
  model.id = "m1";
  model.title = "Castle";
  model.sourceFilename = "uploads/castle_keep.obj";
  const auto origin = uploadReviewOrigin(model);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->fileName, "castle_keep.obj");
  EXPECT_FALSE(origin->licensed) << "no licence search on an upload held for its images or texts";
  EXPECT_FALSE(origin->open);
  model.sourceFilename = "  ";
  EXPECT_FALSE(uploadReviewOrigin(model)) << "no name, no panel";
}

TEST(LicenceCheck, CountsLinksAndSearchTexts) {
  auto report = copyrightReport();
  // Never checked: both links, the restricted one with the derived text.
  auto check = licenceCheck(report, std::nullopt, page, "en");
  EXPECT_EQ(check.fileName, "Red_Dragon-big.final.stl");
  EXPECT_EQ(check.matchesText, "Not checked yet");
  EXPECT_EQ(check.licensed,
            "https://models.example/search?features=downloadable&licenses="
            "72eb2b1960364637901eacce19283624&licenses=7c23a1ba438d4306920229c12afcb5f9"
            "&q=Red%20Dragon%20big%20final&type=models");
  EXPECT_EQ(check.open, "https://models.example/search?q=Red%20Dragon%20big%20final&type=models");

  // Checked without an allowed match: only the open search.
  report.sketchfabLicensedResultCount = 0;
  check = licenceCheck(report, std::nullopt, page, "de");
  EXPECT_EQ(check.matchesText, "0 Ergebnisse");
  EXPECT_FALSE(check.licensed);
  EXPECT_TRUE(check.open);

  // The server's own search text goes to the restricted search only, even when empty.
  report.sketchfabLicensedResultCount = 1;
  report.sketchfabLicensedQuery = "";
  check = licenceCheck(report, std::nullopt, page, "en");
  EXPECT_EQ(check.matchesText, "1 result");
  EXPECT_NE(check.licensed->find("&q=&type=models"), std::string::npos) << *check.licensed;
  EXPECT_NE(check.open->find("q=Red%20Dragon%20big%20final"), std::string::npos);

  // The loaded model's file name wins; a name that cleans to nothing searches for the title.
  MarketplaceModel model;
  model.sourceFilename = "x/_-_.obj";
  EXPECT_EQ(reportFileName(report, model), "_-_.obj");
  EXPECT_EQ(reportSearchText(report, model), "Red Dragon");
  report.modelSourceFilename.reset();
  EXPECT_EQ(reportFileName(report, std::nullopt), "Red Dragon");
  model.sourceFilename = "";
  EXPECT_EQ(reportFileName(report, model), "Red Dragon");
}

}  // namespace
}  // namespace Tessaria
