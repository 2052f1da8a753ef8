/*
 * Checks what a JSON record becomes as a DTO and then as a model, and what JSON the request bodies
 * turn into. The model cases start from the minimal record of the test support and change a few
 * keys, so an outcome can be put down to the change. Fall-backs are checked through modelOf, which
 * runs both stages; refusals are checked on fromJson alone, because they arise before any mapping.
 * The tests share no state and can run in any order.
 */
#include "marketplace/client/marketplace_catalog_records.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json_coding.hpp"
#include "marketplace/client/marketplace_client_test_support.hpp"

namespace Tessaria {
namespace {

using DTO = MarketplaceHTTPClient::MarketplaceModelDTO;

// Runs both stages, so a JSONDecodingError of the first passes through to the test.
MarketplaceModel modelOf(const nlohmann::json& json) {
  return MarketplaceHTTPClient::makeModel(DTO::fromJson(json));
}

// Takes the record by value, so the caller's copy stays unchanged. The update replaces top-level
// keys whole and does not merge nested objects: a change to "mesh" would have to bring the
// complete mesh.
nlohmann::json with(nlohmann::json json, const nlohmann::json& changes) {
  json.update(changes);
  return json;
}

TEST(MarketplaceCatalogRecordsTest, NormalisesTags) {
  // The first two tags become the same "castle", and the empty and the blank one vanish.
  EXPECT_EQ(normalizeMarketplaceTags({" Castle", "castle", "", "Tower\n", "  "}),
            (std::vector<std::string>{"castle", "tower"}));
  // The last tag is the capital sharp s, which lower-cases to one letter and so stays apart from
  // "strasse". The result follows code points and no language's alphabet: z (U+007A), sharp s
  // (U+00DF), then a with diaeresis (U+00E4).
  EXPECT_EQ(normalizeMarketplaceTags({"\xC3\x84rger", "zoo", "STRASSE", "\xE1\xBA\x9E"}),
            (std::vector<std::string>{"strasse", "zoo", "\xC3\x9F", "\xC3\xA4rger"}));
  // A decomposed tag sorts where its composed form does, and stays as it was given.
  EXPECT_EQ(normalizeMarketplaceTags({"\xC3\xA9t\xC3\xA9", "e\xCC\x81z", "f"}),
            (std::vector<std::string>{"f", "\xC3\xA9t\xC3\xA9", "e\xCC\x81z"}));
  // Tabs and line breaks count as blank as well, and a list with nothing left gives an empty
  // result.
  EXPECT_TRUE(normalizeMarketplaceTags({" ", "\t\n"}).empty());
}

TEST(MarketplaceCatalogRecordsTest, MapsAModelRecordFieldByField) {
  // Sets optional keys next to the required ones. "somethingNew" stands for a key the reader does
  // not know, which must not disturb the rest.
  const nlohmann::json full = with(minimalModelJSON(), {
      {"tags", {"Tower", " castle ", "CASTLE"}},
      {"sourceKind", "download_ai"},
      {"inputKind", "3mf"},
      {"sourceFilename", "keep.3mf"},
      {"viewerHasLiked", true},
      {"boostedUntil", "2026-04-01T00:00:00.5Z"},
      {"previewImageURL", "https://api.example.org/covers/covers/abc.jpg"},
      {"ownerUserID", "u-1"},
      {"ownerDisplayName", "Ada"},
      {"moderationStatus", "quarantined"},
      {"reportCount", 7},
      {"reportReasonCounts", {{{"reason", "spam_or_misleading"}, {"count", 2}},
                              {{"reason", "other"}, {"count", 5}}}},
      {"viewerHasReported", true},
      {"permissions", {{"canEdit", true}, {"canDelete", false}, {"canShare", true},
                       {"canLike", true}, {"canSharePublicLink", true}}},
      {"uploadPublished", true},
      {"submittedCover", "AAEC"},
      {"uploadReviewReason", "new account"},
      {"receivedArtifacts", {"java-datapack"}},
      {"somethingNew", {{"nested", 1}}},
  });
  const DTO dto = DTO::fromJson(full);
  // The length is given because the first byte is zero; without it the string would end before its
  // first character.
  EXPECT_EQ(dto.submittedCover, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(dto.receivedArtifacts, std::vector<std::string>{"java-datapack"});
  const MarketplaceModel model = MarketplaceHTTPClient::makeModel(dto);
  EXPECT_EQ(model.id, "m-1");
  // " castle " and "CASTLE" fall together, and sorting puts the result before "tower".
  EXPECT_EQ(model.tags, (std::vector<std::string>{"castle", "tower"}));
  EXPECT_EQ(model.sourceKind, SavedModelSource::downloadAI);
  EXPECT_EQ(model.inputKind, ModelInputKind::threeMF);
  EXPECT_EQ(model.sourceFilename, "keep.3mf");
  EXPECT_EQ(model.totalBlocks, 120);
  EXPECT_EQ(model.usedSetblockCommands, 2);
  EXPECT_TRUE(model.viewerHasLiked);
  EXPECT_EQ(model.boostedUntil, MarketplaceHTTPClient::parseDate("2026-04-01T00:00:00.5Z"));
  EXPECT_EQ(model.createdAt, *MarketplaceHTTPClient::parseDate("2026-03-01T12:30:00Z"));
  // The doubled "covers" folder of the input is folded into one.
  EXPECT_EQ(model.previewImageURL, "https://api.example.org/covers/abc.jpg");
  EXPECT_EQ(model.ownerDisplayName, "Ada");
  EXPECT_EQ(model.moderationStatus, MarketplaceModerationStatus::quarantined);
  EXPECT_EQ(model.reportCount, 7);
  // "other" is not a reason text the mapping knows, so its 5 reports drop out here while
  // reportCount above keeps the full 7.
  EXPECT_EQ(model.reportReasonCounts,
            (std::vector<MarketplaceReportReasonCount>{{MarketplaceReportReason::spamOrMisleading, 2}}));
  EXPECT_TRUE(model.viewerHasReported);
  // In order: canEdit, canDelete, canShare, canLike, canReport, canSharePublicLink, canEditTags.
  // The record leaves out canReport, which becomes false, and canEditTags, which stays empty.
  EXPECT_EQ(model.permissions, (MarketplaceModelPermissions{true, false, true, true, false, true,
                                                            std::nullopt}));
  EXPECT_EQ(model.uploadReviewReason, "new account");
  // The decoded cover stays in the DTO; the mapping does not place it in the model's image data.
  EXPECT_TRUE(model.previewImageData.empty());
  EXPECT_EQ(model.mesh.url, "https://api.example.org/models/m-1/mesh");
  EXPECT_EQ(model.mesh.byteCount, 99);
  EXPECT_EQ(model.mesh.source, std::nullopt);

  // The fall-backs of a record without its optional keys.
  const MarketplaceModel bare = modelOf(minimalModelJSON());
  EXPECT_EQ(bare.moderationStatus, MarketplaceModerationStatus::listed);
  EXPECT_EQ(bare.sourceFilename, "");
  EXPECT_EQ(bare.reportCount, 0);
  EXPECT_FALSE(bare.viewerHasLiked || bare.viewerHasReported);
  // Without a permissions object the model keeps its default permissions.
  EXPECT_EQ(bare.permissions, MarketplaceModelPermissions{});
  EXPECT_EQ(bare.previewImageURL, std::nullopt);
}

TEST(MarketplaceCatalogRecordsTest, TakesTheFallBacksOfUnknownTexts) {
  // Taken before any mapping, so a creation date that falls back to the current time can't be
  // earlier.
  const auto before = SessionClock::now();
  // A row pairs the changed keys with a condition on the resulting model.
  struct Case {
    nlohmann::json changes;
    std::function<bool(const MarketplaceModel&)> holds;
  };
  // The rows cover unknown words, nulls in optional keys, and unreadable dates and addresses.
  // Kinds must match their wire text exactly: "downloadAI" is the enumerator's name, whereas the
  // accepted text is "download_ai".
  const Case cases[] = {
      {{{"moderationStatus", "hidden"}},
       [](const auto& m) { return m.moderationStatus == MarketplaceModerationStatus::listed; }},
      {{{"moderationStatus", nullptr}, {"reportCount", nullptr}, {"viewerHasLiked", nullptr}},
       [](const auto& m) { return m.reportCount == 0 && !m.viewerHasLiked; }},
      {{{"inputKind", "STL"}}, [](const auto& m) { return m.inputKind == ModelInputKind::unknown; }},
      {{{"sourceKind", "downloadAI"}},
       [](const auto& m) { return m.sourceKind == SavedModelSource::marketplace; }},
      {{{"createdAt", "yesterday"}}, [&](const auto& m) { return m.createdAt >= before; }},
      {{{"boostedUntil", "soon"}}, [](const auto& m) { return !m.boostedUntil; }},
      {{{"previewImageURL", ""}}, [](const auto& m) { return !m.previewImageURL; }},
      {{{"previewImageURL", "not a url"}}, [](const auto& m) { return !m.previewImageURL; }},
  };
  for (const Case& c : cases) {
    // The changes are printed on failure, since all rows share this one line.
    EXPECT_TRUE(c.holds(modelOf(with(minimalModelJSON(), c.changes)))) << c.changes.dump();
  }
}

TEST(MarketplaceCatalogRecordsTest, RefusesRecordsThatBreakTheirForm) {
  nlohmann::json noMesh = minimalModelJSON();
  noMesh.erase("mesh");
  nlohmann::json meshWithoutURL = minimalModelJSON();
  // Erased in place, because the helper above could only replace the mesh as a whole.
  meshWithoutURL["mesh"].erase("url");
  // Each entry breaks one rule: a number sent as text, a null title, a fraction where a whole
  // number belongs, or an array in place of the record. 18446744073709551615 is 2^64 - 1, above
  // the signed 64-bit maximum of 9223372036854775807, and must be refused instead of wrapping to
  // -1.
  const nlohmann::json refused[] = {
      noMesh,
      meshWithoutURL,
      with(minimalModelJSON(), {{"totalBlocks", "120"}}),
      with(minimalModelJSON(), {{"title", nullptr}}),
      with(minimalModelJSON(), {{"tags", {"a", 1}}}),
      with(minimalModelJSON(), {{"likeCount", 1.5}}),
      with(minimalModelJSON(), {{"totalBlocks", 18446744073709551615ULL}}),
      with(minimalModelJSON(), {{"permissions", {{"canEdit", true}}}}),
      with(minimalModelJSON(), {{"reportReasonCounts", {{{"reason", "spam_or_misleading"}}}}}),
      with(minimalModelJSON(), {{"submittedCover", "not base64!"}}),
      with(minimalModelJSON(), {{"viewerHasLiked", "yes"}}),
      nlohmann::json::array(),
  };
  for (const nlohmann::json& json : refused) {
    // The record is cut to 120 characters to keep a failure message short.
    EXPECT_THROW(DTO::fromJson(json), JSONDecodingError) << json.dump().substr(0, 120);
  }
  // One bad item spoils the page.
  nlohmann::json page = {{"items", {minimalModelJSON("a"), minimalModelJSON("b"), noMesh}},
                         {"total", 3}};
  // The two complete items before the bad one do not rescue the page.
  EXPECT_THROW(MarketplaceHTTPClient::PageResponseDTO::fromJson(page), JSONDecodingError);
  page["items"] = {minimalModelJSON("a")};
  // The total is still 3 with a single item left: the reader does not compare the two, as a page
  // may hold only part of the matches.
  const auto decoded = MarketplaceHTTPClient::PageResponseDTO::fromJson(page);
  EXPECT_EQ(decoded.items.size(), 1U);
  EXPECT_FALSE(decoded.tags || decoded.suggestions || decoded.favoritesOnly);
  // "filters" itself is optional, but an empty one lacks its required flag.
  page["filters"] = nlohmann::json::object();
  EXPECT_THROW(MarketplaceHTTPClient::PageResponseDTO::fromJson(page), JSONDecodingError);
  // A single text is not taken as a list of one.
  EXPECT_THROW(MarketplaceHTTPClient::TagsResponse::fromJson({{"tags", "castle"}}),
               JSONDecodingError);
}

TEST(MarketplaceCatalogRecordsTest, ReadsTheSmallRepliesAndWritesTheBodies) {
  using Client = MarketplaceHTTPClient;
  // Only ok is set, so the comparison also proves that the absent keys stay empty.
  Client::ReportResponse onlyOK;
  onlyOK.ok = true;
  EXPECT_EQ(Client::ReportResponse::fromJson({{"ok", true}}), onlyOK);
  // The false of alreadyReported is a value of its own and must not read as absent.
  EXPECT_EQ(Client::ReportResponse::fromJson({{"ok", true},
                                              {"alreadyReported", false},
                                              {"reportCount", 3},
                                              {"moderationStatus", "quarantined"},
                                              {"reporterWarning", "careful"}}),
            (Client::ReportResponse{true, false, 3, "quarantined", "careful"}));
  // An optional key alone is not enough, since ok is required.
  EXPECT_THROW(Client::ReportResponse::fromJson({{"reportCount", 3}}), JSONDecodingError);
  EXPECT_THROW(Client::DeleteResponse::fromJson(nlohmann::json::object()), JSONDecodingError);

  Client::UpdateRequestBody titleOnly;
  titleOnly.title = "Keep";
  EXPECT_EQ(titleOnly.toJson(), (nlohmann::json{{"title", "Keep"}}));
  // An edit that changes nothing is an empty object and not null.
  EXPECT_EQ(Client::UpdateRequestBody{}.toJson(), nlohmann::json::object());
  // Values follow the declaration order of the fields; all six are set, so six keys must come out.
  const Client::UpdateRequestBody everything{"T", "D", std::vector<std::string>{"a"}, "AAEC",
                                             "openai-global-v2", 24};
  EXPECT_EQ(everything.toJson().size(), 6U);
  EXPECT_EQ(everything.toJson()["boostDurationHours"], 24);

  EXPECT_EQ((Client::ReportRequestBody{MarketplaceReportReason::otherViolation, ""}.toJson()),
            (nlohmann::json{{"reason", "other_violation"}, {"notes", ""}}));
  // User text goes out as typed: a backslash and an "n" stay two characters.
  EXPECT_EQ((Client::ReportRequestBody{MarketplaceReportReason::spamOrMisleading, "a\\nb"}
                 .toJson()["notes"]),
            "a\\nb");
  // The note is written even when it is empty, unlike the optional notes of a moderation.
  EXPECT_EQ(Client::DeleteBody{}.toJson(), (nlohmann::json{{"note", ""}}));
  Client::ModerationRequestBody release;
  release.action = "release";
  // The default independent value of false leaves no key behind.
  EXPECT_EQ(release.toJson(), (nlohmann::json{{"action", "release"}}));
  const Client::ModerationRequestBody decision{true, "remove", MarketplaceRemovalReason::policyViolation,
                                               "n", "r1", std::vector<std::string>{"r1", "r2"}};
  // Objects are compared by key and value, so the order in which toJson adds the keys does not
  // matter.
  EXPECT_EQ(decision.toJson(), (nlohmann::json{{"independent", true},
                                               {"action", "remove"},
                                               {"reason", "policy_violation"},
                                               {"note", "n"},
                                               {"reportID", "r1"},
                                               {"reportIDs", {"r1", "r2"}}}));
}

}  // namespace
}  // namespace Tessaria
