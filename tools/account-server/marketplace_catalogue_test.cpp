// The stand-in marketplace's catalogue and model routes over real HTTPS: listing, search,
// filters and paging of the seeded models, covers with their cache tags, an upload resumed after
// a cut connection, edits, likes, reports, moderation decisions and hostile bodies.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/marketplace_links.hpp"
#include "face_packet.hpp"
#include "marketplace_seed.hpp"
#include "marketplace_test_support.hpp"
#include "server_crypto.hpp"
#include "platform/files.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

using nlohmann::json;

std::vector<std::string> ids(const json& items) {
  std::vector<std::string> list;
  for (const auto& item : items) list.push_back(item["id"].get<std::string>());
  return list;
}

// Each route of a member's own actions, in the order they are registered: signed out it is a
// 401, as a guest a 403, and neither changes the model.
TEST_F(MarketplaceStandIn, RefusesEveryMembersPathSignedOutAndToGuests) {
  const auto guest = session("guest@example.com", "guest");
  session("ada@publishers.invalid");
  const auto ada = userID("ada@publishers.invalid");
  struct Path {
    const char* method;
    std::string path;
    json body;
    bool guestsMay = false;
  };
  const Path paths[] = {
      {"GET", "me/upload-statuses", nullptr, true},
      {"POST", "models", json{{"title", "A model"}}},
      {"PATCH", "models/seed-001", json{{"title", "Renamed"}}},
      {"DELETE", "models/seed-001", nullptr},
      {"POST", "models/seed-001/like", nullptr},
      {"DELETE", "models/seed-001/like", nullptr},
      {"POST", "models/seed-001/report", json{{"reason", "spam"}, {"details", "x"}}},
      {"GET", "users/me/publisher-blocks", nullptr, true},
      {"PUT", "users/" + ada + "/personal-block", nullptr},
      {"DELETE", "users/" + ada + "/personal-block", nullptr},
  };
  for (const auto& p : paths) {
    const std::optional<json> body = p.body.is_null() ? std::nullopt : std::optional(p.body);
    EXPECT_EQ(call(p.method, p.path, std::nullopt, body).status, 401) << p.path << " signed out";
    const auto asGuest = call(p.method, p.path, guest, body).status;
    if (p.guestsMay) {
      EXPECT_EQ(asGuest, 200) << p.path << " as a guest";
    } else {
      EXPECT_EQ(asGuest, 403) << p.path << " as a guest";
    }
  }
  const auto model = call("GET", "models/seed-001");
  EXPECT_EQ(model.status, 200);
  EXPECT_NE(model.body["title"], "Renamed");
}

TEST_F(MarketplaceStandIn, PagesTheCatalogueTwentyAtATimeAskedAsTwentyOne) {
  // The client asks for one more than it shows, to learn whether another page follows.
  const auto first = call("GET", "models?offset=0&limit=21&sort=popular");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["total"], kSeededModels);
  ASSERT_EQ(first.body["items"].size(), 21u);
  const auto second = call("GET", "models?offset=20&limit=21&sort=popular");
  ASSERT_EQ(second.body["items"].size(), 20u);
  EXPECT_TRUE(call("GET", "models?offset=40&limit=21").body["items"].empty());

  // The 21st of the first page opens the second, and the two pages hold every model once.
  auto firstIDs = ids(first.body["items"]);
  const auto secondIDs = ids(second.body["items"]);
  EXPECT_EQ(firstIDs.back(), secondIDs.front());
  firstIDs.pop_back();
  std::set<std::string> all(firstIDs.begin(), firstIDs.end());
  all.insert(secondIDs.begin(), secondIDs.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kSeededModels));

  // Popular comes first by likes and downloads; newest by publication time.
  const auto popularity = [](const json& item) {
    return item["likeCount"].get<int>() + item["downloadCount"].get<int>();
  };
  EXPECT_GE(popularity(first.body["items"][0]), popularity(first.body["items"][20]));
  const auto newest = call("GET", "models?offset=0&limit=21&sort=newest").body["items"];
  EXPECT_GT(newest[0]["createdAt"].get<std::string>(), newest[1]["createdAt"].get<std::string>());

  // The bootstrap page is the first page with the tag vocabulary.
  const auto bootstrap = call("GET", "bootstrap?limit=21");
  EXPECT_EQ(ids(bootstrap.body["items"]), ids(first.body["items"]));
  EXPECT_EQ(bootstrap.body["tags"], call("GET", "tags").body["tags"]);
}

TEST_F(MarketplaceStandIn, SearchesAndFiltersTheCatalogue) {
  struct Case {
    const char* what;
    std::string query;
    int status;
    std::function<bool(const json&)> every;  // holds for each item
  };
  const Case cases[] = {
      {"a tag", "q=castle", 200,
       [](const json& m) { return m["tags"].dump().find("castle") != std::string::npos; }},
      {"a title, in other case", "q=PYRAMID", 200,
       [](const json& m) { return m["title"].get<std::string>().starts_with("Pyramid"); }},
      {"the block budget", "blockMax=100", 200,
       [](const json& m) { return m["totalBlocks"].get<int>() <= 100; }},
      {"the file type", "inputKind=vox", 200,
       [](const json& m) { return m["inputKind"] == "vox"; }},
      {"the source", "sourceKind=conversion", 200,
       [](const json& m) { return m["sourceKind"] == "conversion"; }},
      {"an unknown file type", "inputKind=exe", 400, nullptr},
      {"an unknown sort", "sort=random", 400, nullptr},
      {"a page past the limit", "limit=51", 400, nullptr},
      {"a negative offset", "offset=-1", 400, nullptr},
      {"a limit that is no number", "limit=2x", 400, nullptr},
  };
  for (const auto& c : cases) {
    // The first of a repeated query item counts.
    const auto reply = call("GET", "models?" + c.query + "&offset=0&limit=50");
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (!c.every) continue;
    EXPECT_FALSE(reply.body["items"].empty()) << c.what;
    EXPECT_EQ(reply.body["total"], reply.body["items"].size()) << c.what;
    for (const auto& item : reply.body["items"]) EXPECT_TRUE(c.every(item)) << c.what;
  }

  // Wildcards of the search text are taken literally; a search that finds nothing suggests.
  for (const auto* query : {"q=%25", "q=_", "q=nothing%20like%20this"}) {
    const auto reply = call("GET", std::string("models?offset=0&limit=21&") + query);
    EXPECT_EQ(reply.body["total"], 0) << query;
    EXPECT_EQ(reply.body["suggestions"].size(), 3u) << query;
  }
  EXPECT_FALSE(call("GET", "models?offset=0&limit=21&q=%20%20").body.contains("suggestions"));

  // Favourites need a session and echo the filter they applied.
  EXPECT_EQ(call("GET", "models?favorites=1").status, 401);
  const auto token = session("fan@example.com");
  EXPECT_EQ(call("POST", "models/seed-002/like", token).body["viewerHasLiked"], true);
  const auto favourites = call("GET", "models?offset=0&limit=21&favorites=1", token);
  EXPECT_EQ(favourites.body["filters"]["favoritesOnly"], true);
  EXPECT_EQ(ids(favourites.body["items"]), std::vector<std::string>{"seed-002"});
}

TEST_F(MarketplaceStandIn, ServesAModelItsArchiveMeshAndCoverWithCacheTags) {
  const auto model = call("GET", "models/seed-003");
  ASSERT_EQ(model.status, 200);
  const auto generated = generateModel(2);
  EXPECT_EQ(model.body["title"], generated.title);
  EXPECT_EQ(model.body["mesh"]["byteCount"], generated.packet.size());

  const auto archive = call("GET", "models/seed-003/archive");
  EXPECT_EQ(archive.raw, generated.archive);
  EXPECT_EQ(call("GET", "models/seed-003").body["downloadCount"],
            model.body["downloadCount"].get<int>() + 1);
  const auto mesh = call("GET", "models/seed-003/mesh");
  EXPECT_EQ(mesh.raw, generated.packet);
  const auto counts = facePacketCounts(mesh.raw);
  ASSERT_TRUE(counts);
  EXPECT_EQ(model.body["mesh"]["vertexCount"], counts->vertices);

  // The cover answers with its tag; asked again with it, 304 without a body.
  const auto coverPath = std::string("covers/seed-003.jpg");
  EXPECT_EQ(model.body["previewImageURL"], server_->apiBaseURL() + "/" + coverPath);
  const auto cover = call("GET", coverPath);
  ASSERT_EQ(cover.status, 200);
  EXPECT_EQ(cover.raw, generated.cover);
  const auto tagIt = cover.headers.find("ETag");
  ASSERT_NE(tagIt, cover.headers.end());
  const auto tag = tagIt->second;
  EXPECT_NE(cover.headers.find("Cache-Control")->second.find("max-age="), std::string::npos);
  const auto again = call("GET", coverPath, std::nullopt, std::nullopt, {{"If-None-Match", tag}});
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.raw.empty());
  EXPECT_EQ(call("GET", coverPath, std::nullopt, std::nullopt,
                 {{"If-None-Match", "\"other\", W/" + tag}})
                .status,
            304);
  EXPECT_EQ(call("GET", coverPath, std::nullopt, std::nullopt, {{"If-None-Match", "\"other\""}})
                .status,
            200);

  // A new cover is a new tag: the old one no longer matches.
  const auto owner = session("ada@publishers.invalid");
  const auto edited = call("PATCH", "models/seed-001", owner,
                           json{{"previewImageBase64", base64Encode(generated.cover)}});
  ASSERT_EQ(edited.status, 200) << edited.raw;
  const auto firstTag = call("GET", "covers/seed-001.jpg").headers.find("ETag")->second;
  EXPECT_EQ(call("GET", "covers/seed-001.jpg", std::nullopt, std::nullopt,
                 {{"If-None-Match", firstTag}})
                .status,
            304);

  // Unknown models, and identifiers that would be more than one path segment, are not found.
  for (const auto* path : {"models/seed-999", "models/x%2F..%2Fseed-001", "covers/none.jpg",
                           "models/seed-001%2Farchive"}) {
    EXPECT_EQ(call("GET", path).status, 404) << path;
  }
}

// The web site's page of a model, where share links lead: a published public model has one with
// its title, publisher, cover and link; a held, removed or unknown one has none.
TEST_F(MarketplaceStandIn, ServesThePublicPageOfAPublishedModelOnly) {
  auto client = standInClient(*server_);
  const auto model = call("GET", "models/seed-006").body;
  // As the program writes the link: the slug, then the id with its own hyphen encoded.
  const std::string pagePath = "/3d-models/stone-tower-seed%2D006";
  const auto page = client.Get(pagePath);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<h1>" + model["title"].get<std::string>() + "</h1>"), std::string::npos)
      << page->body;
  EXPECT_NE(page->body.find("By " + model["ownerDisplayName"].get<std::string>()), std::string::npos);
  EXPECT_NE(page->body.find("src=\"/api/covers/seed-006.jpg\""), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("href=\"" + server_->rootURL() + pagePath + "\">Open in Tessaria</a>"),
            std::string::npos)
      << page->body;
  // The page's own policy lets its cover load from this site, and nothing else.
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"),
            "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
  const auto cover = client.Get("/api/covers/seed-006.jpg");
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->status, 200);
  // In German, under another slug, and with a trailing slash.
  const auto german = client.Get("/3d-models/turm-seed%2D006/?lang=de");
  ASSERT_TRUE(german);
  EXPECT_EQ(german->status, 200);
  EXPECT_NE(german->body.find("In Tessaria öffnen"), std::string::npos) << german->body;

  // What comes from the publisher is shown as text.
  const auto owner = session("bruno@publishers.invalid");
  ASSERT_EQ(call("PATCH", "models/seed-006", owner, json{{"title", "<b>Tower & Co</b>"}}).status, 200);
  const auto escaped = client.Get(pagePath);
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->body.find("<b>"), std::string::npos);
  EXPECT_NE(escaped->body.find("&lt;b&gt;Tower &amp; Co&lt;/b&gt;"), std::string::npos) << escaped->body;

  // Held for review, removed, unknown, or named by no id: no page.
  const auto admin = session("admin@example.com", "admin");
  ASSERT_EQ(call("POST", "models/seed-006/moderation", admin,
                 json{{"action", "hold_model"}, {"note", "Checking the licence"}})
                .body["moderationStatus"],
            "quarantined");
  ASSERT_EQ(call("POST", "models/seed-008/moderation", admin,
                 json{{"action", "remove"}, {"reason", "spam_or_misleading"}, {"note", "Spam"}})
                .body["moderationStatus"],
            "removed");
  for (const std::string& path :
       {pagePath, std::string("/3d-models/x-seed%2D008"), std::string("/3d-models/x-seed%2D999"),
        std::string("/3d-models/x-3f2504e04f8911d39a0c0305e82c3301"), std::string("/3d-models/x-"),
        std::string("/3d-models/x-%FF"), std::string("/3d-models/")}) {
    const auto none = client.Get(path);
    ASSERT_TRUE(none) << path;
    EXPECT_EQ(none->status, 404) << path;
    EXPECT_EQ(none->body.find("Open in Tessaria"), std::string::npos) << path;
  }
}

// A model's page takes every form of its link that the program itself opens, by the same
// readings: an id with plain hyphens of its own, an encoded one, any slug, any case of the host.
// A `lang` that names no language gives the page in English.
TEST_F(MarketplaceStandIn, ReadsAModelPagesLinkAsTheProgramReadsIt) {
  auto client = standInClient(*server_);
  const std::string title = call("GET", "models/seed-003").body["title"];
  const std::string webHost = marketplaceWebHost(server_->rootURL());
  for (const std::string& path : std::vector<std::string>{
           "/3d-models/watchtower-3-seed-003", "/3d-models/watchtower-3-seed%2D003", "/3d-models/seed-003",
        "/3d-models/a-b-c-seed-003/", "/3d-models/seed%2D003?ref=app", "/3d-models/watchtower-3-seed-003?lang=" +
        std::string(9, 'd')}) {
    const auto readings = marketplaceModelIDReadings(server_->rootURL() + path, webHost);
    EXPECT_NE(std::find(readings.begin(), readings.end(), "seed-003"), readings.end())
        << path << ": the program reads it as the model";
    const auto page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path << ": " << page->body;
    EXPECT_NE(page->body.find("<h1>" + title + "</h1>"), std::string::npos) << path;
    EXPECT_NE(page->body.find("Open in Tessaria"), std::string::npos) << path;
  }
  const auto german = client.Get("/3d-models/turm-3-seed-003?lang=de");
  ASSERT_TRUE(german);
  EXPECT_NE(german->body.find("In Tessaria öffnen"), std::string::npos) << german->body;
  // No reading of these is a model.
  for (const char* path : {"/3d-models/watchtower-3-seed-999", "/3d-models/seed", "/3d-models/x-003-"}) {
    const auto none = client.Get(path);
    ASSERT_TRUE(none) << path;
    EXPECT_EQ(none->status, 404) << path;
  }
}

TEST_F(MarketplaceStandIn, ResumesAnUploadAfterACutConnectionAndPublishesWithItsPackages) {
  const auto token = session("maker@example.com");
  const auto model = generateModel(9);
  const std::string id = "0f6c3a52-8d0e-4c41-9a55-0d8a3f1f2b77";
  const auto body = uploadBody(id, model, {"java-datapack", "bedrock-mcpack"});

  // A submission whose own body is cut off leaves no model behind: the next one is new.
  {
    const auto text = body.dump();
    auto cutClient = standInClient(*server_);
    const auto cutPost = cutClient.Post(
        "/api/models", {{"X-Session-Token", token}}, text.size(),
        [&](size_t offset, size_t length, httplib::DataSink& sink) {
          if (offset >= text.size() / 2) return false;
          sink.write(text.data() + offset, std::min<size_t>(length, 16 * 1024));
          return true;
        },
        "application/json");
    EXPECT_FALSE(cutPost && cutPost->status < 300);
  }
  const auto created = call("POST", "models", token, body);
  ASSERT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(created.body["title"], "My " + model.title);
  EXPECT_EQ(created.body["tags"], json({"castle", "tower"}));
  EXPECT_EQ(created.body["uploadPublished"], false);
  EXPECT_TRUE(created.body["receivedArtifacts"].empty());
  EXPECT_EQ(created.body["mesh"]["byteCount"], model.packet.size());
  // Not in the catalogue before its packages arrived, and not open to others.
  EXPECT_EQ(call("GET", "models?offset=0&limit=50").body["total"], kSeededModels);
  EXPECT_EQ(call("GET", "models/" + id).status, 404);

  const std::string datapack = packageZip(300 * 1024, 'd');
  const auto artifactPath = [&](const char* kind) {
    return "models/" + id + "/artifacts/" + kind +
           "?filename=castle.zip&targetVersion=&generatorVersion=g";
  };
  auto client = standInClient(*server_);
  const httplib::Headers auth{{"X-Session-Token", token}};
  auto put = client.Put(("/api/" + artifactPath("java-datapack")).c_str(), auth, datapack,
                        "application/zip");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  EXPECT_EQ(json::parse(put->body)["receivedArtifacts"], json({"java-datapack"}));

  // The second package's connection ends halfway: nothing of it is kept.
  const std::string mcpack = packageZip(2u << 20, 'm');
  size_t sent = 0;
  auto cut = client.Put(
      ("/api/" + artifactPath("bedrock-mcpack")).c_str(), auth, mcpack.size(),
      [&](size_t offset, size_t length, httplib::DataSink& sink) {
        if (offset >= mcpack.size() / 2) return false;
        const auto piece = std::min<size_t>(length, 64 * 1024);
        sink.write(mcpack.data() + offset, piece);
        sent += piece;
        return true;
      },
      "application/zip");
  EXPECT_FALSE(cut && cut->status == 200);
  EXPECT_GT(sent, 0u);

  // The same submission again: 200 with what the server holds, and the cover it was sent with.
  const auto resumed = call("POST", "models", token, body);
  ASSERT_EQ(resumed.status, 200) << resumed.raw;
  EXPECT_EQ(resumed.body["receivedArtifacts"], json({"java-datapack"}));
  EXPECT_EQ(resumed.body["submittedCover"], base64Encode(model.cover));
  EXPECT_EQ(resumed.body["uploadPublished"], false);
  EXPECT_EQ(call("GET", "me/upload-statuses?id=" + id + "&id=seed-001", token).body,
            json({{id, "underReview"}, {"seed-001", "unavailable"}}));

  put = client.Put(("/api/" + artifactPath("bedrock-mcpack")).c_str(), auth, mcpack,
                   "application/zip");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200) << put->body;
  const auto published = json::parse(put->body);
  EXPECT_EQ(published["uploadPublished"], true);
  EXPECT_EQ(published["receivedArtifacts"], json({"bedrock-mcpack", "java-datapack"}));
  EXPECT_EQ(call("GET", "me/upload-statuses?id=" + id, token).body, json({{id, "published"}}));
  EXPECT_EQ(call("GET", "models?offset=0&limit=50").body["total"], kSeededModels + 1);
  EXPECT_EQ(call("GET", "models/" + id + "/archive").raw, model.archive);

  // Refusals: another account's identifier, a guest, a package not announced, a bad body.
  EXPECT_EQ(call("POST", "models", session("other@example.com"), body).status, 409);
  EXPECT_EQ(call("POST", "models", session("visitor@example.com", "guest"), body).status, 403);
  EXPECT_EQ(call("POST", "models", std::nullopt, body).status, 401);
  put = client.Put(("/api/models/" + id + "/artifacts/bedrock-server-pack").c_str(), auth,
                   packageZip(1, 'x'), "application/zip");
  EXPECT_EQ(put->status, 400);
  // Packages of others, or without a session, are refused before their body is taken (a small
  // one is read and dropped, so that the client hears why).
  const auto strangerPut = [&](const httplib::Headers& headers) {
    const auto reply = client.Put(("/api/" + artifactPath("java-datapack")).c_str(), headers,
                                  std::string(1000, 'x'), "application/zip");
    return reply ? reply->status : 0;
  };
  EXPECT_EQ(strangerPut({}), 401);
  EXPECT_EQ(strangerPut({{"X-Session-Token", session("other@example.com")}}), 404);
  struct Broken {
    const char* what;
    std::function<void(json&)> change;
  };
  const Broken broken[] = {
      {"an identifier with a slash", [](json& b) { b["id"] = "a/b"; }},
      {"no licence", [](json& b) { b["licenseConfirmed"] = false; }},
      {"a mesh that is no packet", [](json& b) { b["previewMeshBase64"] = base64Encode("TSF1xxxxx"); }},
      {"a cover that is no image", [](json& b) { b["previewImageBase64"] = base64Encode("text"); }},
      {"an archive that is not base64", [](json& b) { b["archiveBase64"] = "not base64!"; }},
      {"an unknown package", [](json& b) { b["expectedArtifacts"] = {"exe"}; }},
      {"a count of the wrong type", [](json& b) { b["totalBlocks"] = "12"; }},
      {"no title", [](json& b) { b["title"] = "   "; }},
  };
  for (const auto& c : broken) {
    auto changed = uploadBody("upload-" + std::to_string(&c - broken), model, {});
    c.change(changed);
    EXPECT_EQ(call("POST", "models", token, changed).status, 400) << c.what;
  }
}

// Uploads are read with the readers the application reads them with, within their budgets, and
// refused with the reader's own error key as the code: what passes here opens in the program.
TEST_F(MarketplaceStandIn, RefusesUploadsTheApplicationCouldNotRead) {
  const auto token = session("maker@example.com");
  const auto model = generateModel(3);
  const std::string randomTail = [] {
    std::string bytes(4096, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) c = static_cast<char>((state = state * 1103515245 + 12345) >> 24);
    return bytes;
  }();
  // 160 MiB of zeros in one zlib stream: past the archive reader's budget, a few hundred KiB sent.
  const std::string bomb = [] {
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::string zeros(1 << 20, '\0');
    std::string out;
    char buffer[65536];
    for (int round = 0; round < 160; ++round) {
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream.avail_in = static_cast<uInt>(zeros.size());
      const int flush = round == 159 ? Z_FINISH : Z_NO_FLUSH;
      do {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        out.append(buffer, sizeof buffer - stream.avail_out);
      } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
  }();
  ASSERT_LT(bomb.size(), 1u << 20);
  struct Upload {
    const char* what;
    std::function<void(json&)> change;
    const char* code;
  };
  const Upload uploads[] = {
      {"an archive that inflates past its budget",
       [&](json& b) { b["archiveBase64"] = base64Encode(bomb); }, "export.archive.inflatedLimit"},
      {"an archive that is no zlib stream",
       [](json& b) { b["archiveBase64"] = base64Encode("not an archive"); },
       "export.archive.decompressionFailed"},
      {"a cover of a PNG signature and noise",
       [&](json& b) { b["previewImageBase64"] = base64Encode("\x89PNG\r\n\x1a\n" + randomTail); },
       "error.image.decode"},
      {"a cover of a JPEG signature and noise",
       [&](json& b) { b["previewImageBase64"] = base64Encode("\xFF\xD8\xFF" + randomTail); },
       "error.image.decode"},
      {"a view image of a PNG signature and noise",
       [&](json& b) {
         b["viewImages"][0]["imageBase64"] = base64Encode("\x89PNG\r\n\x1a\n" + randomTail);
       },
       "error.image.decode"},
  };
  for (const auto& u : uploads) {
    auto body = uploadBody("hostile-" + std::to_string(&u - uploads), model, {});
    u.change(body);
    const auto reply = call("POST", "models", token, body);
    EXPECT_EQ(reply.status, 400) << u.what << ": " << reply.raw;
    EXPECT_EQ(reply.body.value("code", ""), u.code) << u.what;
  }
  EXPECT_EQ(call("GET", "me/upload-statuses?id=hostile-0", token).body,
            json({{"hostile-0", "unavailable"}}))
      << "nothing of a refused upload is kept";

  // Packages: ZIPs the application's bounded reader opens whole, with names below the package.
  const std::string id = "5d2e4c1a-7b3f-4d2e-9a1c-3e5f7a9b1c2d";
  ASSERT_EQ(call("POST", "models", token, uploadBody(id, model, {"java-datapack"})).status, 201);
  using TestingSupport::ZipEntry;
  ZipEntry claimsTooMuch("data/huge.bin", "small", 0);
  claimsTooMuch.expandedSize = 200u << 20;
  struct Package {
    std::string what;
    std::string bytes;
    const char* code;
  };
  const Package packages[] = {
      {"a name that climbs out", TestingSupport::zipArchive({{"../evil.txt", "x"}}),
       "convert.zipError"},
      {"a name below the root", TestingSupport::zipArchive({{"/etc/evil.txt", "x"}}),
       "convert.zipError"},
      {"a ZIP signature and nothing else", std::string("PK\x03\x04 java"), "convert.zipError"},
      {"an entry past the size budget", TestingSupport::zipArchive({claimsTooMuch}),
       "convert.zipLimit"},
      {"an entry whose data disagrees with its checksum",
       [] {
         ZipEntry entry("data/a.bin", "abc");
         entry.crc = 1;
         return TestingSupport::zipArchive({entry});
       }(),
       "convert.zipError"},
  };
  const Package linked{
      "a symbolic link, as Info-ZIP's zip -y stores one",
      readFileBytes(std::filesystem::path(TESSARIA_SOURCE_DIR) /
                        "tests/fixtures/packages/symbolic-link.zip",
                    1u << 16),
      "convert.zipError"};
  // The same link under the other hosts whose unpacking tools make links from a Unix mode
  // (Info-ZIP's unzip does for VMS, Atari, BeOS and AtheOS), and under hosts nobody knows.
  std::vector<Package> refused(std::begin(packages), std::end(packages));
  refused.push_back(linked);
  for (const int host : {2, 5, 16, 19, 30, 99, 255}) {
    std::string bytes = linked.bytes;
    for (auto at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
      bytes[at + 5] = static_cast<char>(host);
    }
    refused.push_back({"a symbolic link under host " + std::to_string(host), std::move(bytes),
                       linked.code});
  }
  auto client = standInClient(*server_);
  const httplib::Headers auth{{"X-Session-Token", token}};
  const std::string path = "/api/models/" + id + "/artifacts/java-datapack?filename=p.zip";
  for (const auto& p : refused) {
    const auto reply = client.Put(path.c_str(), auth, p.bytes, "application/zip");
    ASSERT_TRUE(reply) << p.what;
    EXPECT_EQ(reply->status, 400) << p.what << ": " << reply->body;
    EXPECT_EQ(json::parse(reply->body, nullptr, false).value("code", ""), p.code) << p.what;
  }
  EXPECT_EQ(call("GET", "me/upload-statuses?id=" + id, token).body, json({{id, "underReview"}}));
  const auto good = client.Put(path.c_str(), auth, packageZip(1000, 'p'), "application/zip");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200) << good->body;
}

TEST_F(MarketplaceStandIn, RefusesHostileBodiesOfTheLargeRoutesWithAClearStatus) {
  const auto token = session("maker@example.com");
  auto client = standInClient(*server_);
  const httplib::Headers auth{{"X-Session-Token", token}};
  std::string nested;
  for (int i = 0; i < 64; ++i) nested += "{\"a\":";
  nested += "1";
  for (int i = 0; i < 64; ++i) nested += "}";
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"deeply nested", nested, 400},
      {"truncated", uploadBody("x", generateModel(0), {}).dump().substr(0, 500), 400},
      {"past 16 MiB", std::string((16u << 20) + 1, ' '), 413},
      {"not an object", "[1, 2]", 400},
  };
  for (const auto& c : cases) {
    const auto reply = client.Post("/api/models", auth, c.body, "application/json");
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, c.status) << c.what;
  }
  // A package announced past 32 MiB is refused before its body.
  const auto reply = client.Put("/api/models/seed-001/artifacts/java-datapack", auth,
                                (40u << 20),
                                [](size_t, size_t, httplib::DataSink&) { return false; },
                                "application/zip");
  EXPECT_TRUE(!reply || reply->status == 413);
  EXPECT_EQ(call("GET", "models/seed-001").status, 200) << "still serving";
}

// The report decisions that do not end in a removal: a hold hides the model and leaves its reports
// open; closing a group keeps the model's visibility; closing a public model's report shows it.
TEST_F(MarketplaceStandIn, HoldsAndDismissesReports) {
  const auto admin = session("admin@example.com", "admin");
  const json report{{"reason", "spam_or_misleading"}, {"notes", ""}};
  const auto reportStatus = [&](const std::string& model) {
    return call("GET", "admin/reports?q=&limit=1&status=all&modelID=" + model, admin)
        .body["items"][0]["status"];
  };
  call("POST", "models/seed-007/report", session("fan@example.com"), report);
  const auto held = call("POST", "models/seed-007/moderation", admin,
                         json{{"action", "hold_model"}, {"note", "Checking the licence"}});
  EXPECT_EQ(held.body["moderationStatus"], "quarantined");
  EXPECT_EQ(reportStatus("seed-007"), "open");
  const auto shown = call("POST", "models/seed-007/moderation", admin, json{{"action", "dismiss_public"}});
  EXPECT_EQ(shown.body["moderationStatus"], "public");
  EXPECT_EQ(reportStatus("seed-007"), "rejected_good_faith");

  call("POST", "models/seed-008/report", session("fan@example.com"), report);
  const auto group = call("POST", "models/seed-008/moderation", admin, json{{"action", "dismiss_group"}});
  EXPECT_EQ(group.body["moderationStatus"], "public");
  EXPECT_EQ(reportStatus("seed-008"), "rejected_good_faith");
}

TEST_F(MarketplaceStandIn, LikesReportsAndModeratesAModel) {
  const auto fan = session("fan@example.com");
  const auto guest = session("visitor@example.com", "guest");
  const auto admin = session("admin@example.com", "admin");
  const auto before = call("GET", "models/seed-005").body["likeCount"].get<int>();
  EXPECT_EQ(call("POST", "models/seed-005/like", fan).body["likeCount"], before + 1);
  EXPECT_EQ(call("POST", "models/seed-005/like", fan).body["likeCount"], before + 1) << "once";
  EXPECT_EQ(call("POST", "models/seed-005/like", guest).status, 403);
  EXPECT_EQ(call("POST", "models/seed-005/like").status, 401);
  const auto unliked = call("DELETE", "models/seed-005/like", fan);
  EXPECT_EQ(unliked.body["likeCount"], before);
  EXPECT_EQ(unliked.body["viewerHasLiked"], false);

  // Reports: checked, once per reporter, and the third puts the model in quarantine.
  const json report{{"reason", "spam_or_misleading"}, {"notes", ""}};
  EXPECT_EQ(call("POST", "models/seed-006/report", fan, json{{"reason", "other"}, {"notes", ""}}).status,
            400);
  EXPECT_EQ(call("POST", "models/seed-006/report", fan, json{{"reason", "other_violation"}}).status,
            400);
  EXPECT_EQ(call("POST", "models/seed-006/report", session("bruno@publishers.invalid"), report).status,
            400)
      << "not one's own model";
  const auto first = call("POST", "models/seed-006/report", fan, report);
  EXPECT_EQ(first.body, json({{"ok", true}, {"alreadyReported", false}, {"reportCount", 1},
                              {"moderationStatus", "public"}}));
  EXPECT_EQ(call("POST", "models/seed-006/report", fan, report).body["alreadyReported"], true);
  call("POST", "models/seed-006/report", session("second@example.com"), report);
  const auto third = call("POST", "models/seed-006/report", session("third@example.com"), report);
  EXPECT_EQ(third.body["moderationStatus"], "quarantined");
  EXPECT_EQ(call("GET", "models/seed-006").status, 404);
  EXPECT_EQ(call("GET", "models?offset=0&limit=50").body["total"], kSeededModels - 1);
  const auto quarantined = call("GET", "models?offset=0&limit=50&moderation=quarantined", admin);
  EXPECT_EQ(ids(quarantined.body["items"]), std::vector<std::string>{"seed-006"});

  // The owner may still edit the tags, not the content.
  const auto owner = session("bruno@publishers.invalid");
  EXPECT_EQ(call("PATCH", "models/seed-006", owner, json{{"title", "New"}}).body["code"],
            "model_content_locked");
  EXPECT_EQ(call("PATCH", "models/seed-006", owner, json{{"tags", {"Quiet"}}}).body["tags"],
            json({"quiet"}));
  EXPECT_EQ(call("PATCH", "models/seed-006", fan, json{{"tags", {"x"}}}).status, 404);

  // The moderator's review: the open reports and the decision that upholds them.
  const auto inbox = call("GET", "admin/reports?q=&limit=10&status=open&modelID=seed-006", admin);
  ASSERT_EQ(inbox.body["items"].size(), 3u);
  EXPECT_EQ(inbox.body["items"][0]["modelReportCount"], 3);
  const auto reportID = inbox.body["items"][0]["id"].get<std::string>();
  const auto removed = call("POST", "models/seed-006/moderation", admin,
                            json{{"action", "remove"}, {"reason", "spam_or_misleading"},
                                 {"note", "Spam"}});
  EXPECT_EQ(removed.body["moderationStatus"], "removed");
  EXPECT_EQ(call("GET", "admin/reports?q=&limit=1&status=all&reportID=" + reportID, admin)
                .body["items"][0]["status"],
            "upheld");
  EXPECT_EQ(call("POST", "models/seed-006/moderation", admin, json{{"action", "explode"}}).status,
            400);

  // The history pages by its cursor and names the decision, whose retention can be held.
  const auto history = call("GET", "moderation-history?limit=2&modelID=seed-006", admin);
  ASSERT_EQ(history.status, 200);
  EXPECT_EQ(history.body["total"], 5);  // three reports, the quarantine, the removal
  EXPECT_EQ(history.body["hasMore"], true);
  EXPECT_EQ(history.body["items"][0]["action"], "model.moderation.remove");
  EXPECT_EQ(history.body["items"][0]["details"]["outcome"], "upheld");
  const auto next = call("GET", "moderation-history?limit=10&modelID=seed-006&cursor=" +
                                    history.body["nextCursor"].get<std::string>(),
                         admin);
  EXPECT_EQ(next.body["items"].size(), 3u);
  EXPECT_EQ(next.body["hasMore"], false);
  EXPECT_FALSE(next.body.contains("nextCursor"));
  const auto decision = history.body["items"][0]["details"]["decisionID"].get<std::string>();
  const auto retention = "admin/decisions/" + decision + "/retention";
  EXPECT_FALSE(call("GET", retention, admin).body.contains("disputeReason"));
  const auto held = call("POST", retention, admin,
                         json{{"action", "hold"}, {"reason", "Court order"}, {"scope", "case"}});
  EXPECT_EQ(held.body["disputeReason"], "Court order");
  EXPECT_EQ(held.body["caseHoldCount"], 1);
  EXPECT_EQ(call("POST", retention, admin, json{{"action", "hold"}}).status, 400);
  EXPECT_EQ(call("POST", retention, admin,
                 json{{"action", "extend"}, {"reason", "Appeal"}, {"untilAt", "2020-01-01T00:00:00Z"}})
                .status,
            400);

  // Deleting: the owner may, others may not; the reports stay for the inbox.
  EXPECT_EQ(call("DELETE", "models/seed-007", fan, json{{"note", ""}}).status, 403);
  EXPECT_EQ(call("DELETE", "models/seed-006", owner, json{{"note", "gone"}}).body["ok"], true);
  EXPECT_EQ(call("GET", "models/seed-006", admin).status, 404);
  EXPECT_EQ(call("POST", "admin/reports/" + reportID + "/close-missing", admin).body["ok"], true);
}

}  // namespace
}  // namespace Tessaria
