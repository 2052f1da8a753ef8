// The support page's legal notice over real HTTPS against a seeded stand-in: the form as the
// program's report link opens it (the model's link filled in, what comes from outside escaped),
// a notice filed into the desk as a request that names its model, and the forms that are refused
// without filing anything.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/utf8.hpp"

#include "marketplace_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

class SupportPageTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
    SetUpModel();
  }
  void SetUpModel() {
    admin = session("desk@example.org", "admin");
    const json listed = call("GET", "models?sort=newest&limit=1").body["items"][0];
    modelID = listed["id"];
    title = listed["title"];
    link = shareLink(modelID);
  }

  // The model's share link as the program makes it: the id after the slug's last hyphen, its own
  // hyphens percent-encoded.
  std::string shareLink(const std::string& id) const {
    std::string encoded;
    for (const char c : id) encoded += c == '-' ? std::string("%2D") : std::string(1, c);
    return server_->rootURL() + "/3d-models/stone-tower-" + encoded;
  }
  static std::string query(const std::string& text) {
    return httplib::detail::encode_query_param(text);
  }
  httplib::Result post(const httplib::Params& fields) {
    return StandIn::standInClient(*server_).Post("/support", fields);
  }
  httplib::Params notice(std::string contact = "reporter@example.org") const {
    return {{"topic", "legal_notice"},
            {"lang", "en"},
            {"category", "copyright"},
            {"link", link},
            {"reason", "It copies my castle, see my portfolio."},
            {"contact", std::move(contact)}};
  }
  // The notice with one field replaced.
  httplib::Params noticeWith(const char* field, std::string text) const {
    auto fields = notice();
    fields.erase(field);
    fields.emplace(field, std::move(text));
    return fields;
  }
  json desk() { return call("GET", "admin/support?q=&limit=50&queue=all", admin).body["items"]; }

  // The server again, from scratch, now with its log kept in `logged`.
  void restartWithLog() {
    server_->stop();
    StandIn::AccountServerOptions options;
    options.certificateFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.pem";
    options.keyFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.key";
    options.testEndpoints = true;
    options.passwordIterations = 1000;
    options.log = [this](const std::string& line) {
      const std::lock_guard lock(logMutex);
      logged.push_back(line);
    };
    server_ = std::make_unique<StandIn::AccountServer>(options);
    server_->start();
    server_->seed(kSeededModels);
    SetUpModel();
  }
  std::size_t mailsLogged() {
    const std::lock_guard lock(logMutex);
    return static_cast<std::size_t>(std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
      return line.rfind("mail to ", 0) == 0;
    }));
  }

  std::mutex logMutex;
  std::vector<std::string> logged;

  std::string admin;
  std::string modelID;
  std::string title;
  std::string link;
};

TEST_F(SupportPageTest, TheFormOpensWithTheModelsLinkAndEscapesWhatComesFromOutside) {
  auto client = StandIn::standInClient(*server_);
  const auto page = client.Get("/support?topic=legal_notice&location=" + query(link) + "&lang=de");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("Rechtswidrigen Inhalt melden"), std::string::npos);
  EXPECT_NE(page->body.find("value=\"" + link + "\""), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("name=\"reason\""), std::string::npos);
  EXPECT_NE(page->body.find("name=\"contact\""), std::string::npos);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

  const std::string hostile = "\"><script>alert(1)</script>";
  const auto escaped = client.Get("/support?topic=legal_notice&location=" + query(hostile));
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped->status, 200);
  EXPECT_EQ(escaped->body.find("<script>"), std::string::npos);
  EXPECT_NE(escaped->body.find("&quot;&gt;&lt;script&gt;"), std::string::npos) << escaped->body;

  // Only notices are taken here; a link past its size is refused. Both answer in the page's
  // language.
  EXPECT_EQ(client.Get("/support")->status, 404);
  EXPECT_EQ(client.Get("/support?topic=feedback")->status, 404);
  EXPECT_EQ(client.Get("/support?topic=legal_notice&location=" + std::string(3000, 'x'))->status, 400);
  for (const std::string& query : std::vector<std::string>{"/support?lang=de", "/support?topic=feedback&lang=de",
                                  "/support?topic=legal_notice&lang=de&location=" + std::string(3000, 'x')}) {
    const auto refused = client.Get(query);
    ASSERT_TRUE(refused) << query;
    EXPECT_NE(refused->body.find("<small>Lokale Vertretung des Tessaria-Servers</small>"), std::string::npos)
        << query << ": " << refused->body;
    EXPECT_EQ(refused->body.find("stand-in"), std::string::npos) << query << ": " << refused->body;
    EXPECT_EQ(refused->body.find("This page"), std::string::npos) << query << ": " << refused->body;
  }
  EXPECT_NE(client.Get("/support?topic=feedback&lang=de")->body.find("nimmt nur Meldungen"), std::string::npos);
  EXPECT_NE(client.Get("/support?topic=feedback")->body.find("This page takes legal notices only"), std::string::npos);
}

TEST_F(SupportPageTest, ANoticeIsFiledIntoTheDeskNamingItsModel) {
  const auto filed = post(notice("  Reporter@Example.org "));
  ASSERT_TRUE(filed);
  ASSERT_EQ(filed->status, 200) << filed->body;
  EXPECT_NE(filed->body.find("Notice received"), std::string::npos);
  const json items = desk();
  const auto found = std::find_if(items.begin(), items.end(),
                                  [](const json& item) { return item["category"] == "legal_notice"; });
  ASSERT_NE(found, items.end()) << items.dump();
  const json& request = *found;
  EXPECT_EQ(request["noticeModelID"], modelID);
  EXPECT_EQ(request["requesterEmail"], "reporter@example.org");
  EXPECT_EQ(request["status"], "new");
  EXPECT_EQ(request["origin"], "web");
  EXPECT_EQ(request["subject"], "Illegal content notice: " + title);
  EXPECT_EQ(request["message"], "Kind of content: Copyright or other intellectual property\nModel: " + link +
                                    "\n\nIt copies my castle, see my portfolio.");
  ASSERT_EQ(request["messages"].size(), 1u);
  EXPECT_EQ(request["messages"][0]["direction"], "member");
  ASSERT_EQ(request["events"].size(), 2u);
  EXPECT_EQ(request["events"][0]["action"], "legal_notice_received");
  EXPECT_EQ(request["events"][0]["details"]["modelID"], modelID);
  EXPECT_EQ(request["events"][1]["action"], "confirmation_sent");
  const json mails =
      json::parse(StandIn::standInClient(*server_).Get("/test/outbox?to=reporter@example.org")->body)["messages"];
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["kind"], "support-confirmation");

  // Without a contact the notice is anonymous: nobody to confirm to, nothing to reply to; in
  // German, from a link with a query and a fragment.
  auto anonymous = notice("");
  anonymous.erase("lang");
  anonymous.emplace("lang", "de");
  anonymous.erase("link");
  anonymous.emplace("link", link + "?ref=app#top");
  const auto second = post(anonymous);
  ASSERT_TRUE(second);
  ASSERT_EQ(second->status, 200) << second->body;
  const json again = desk();
  ASSERT_EQ(std::count_if(again.begin(), again.end(),
                          [](const json& item) { return item["category"] == "legal_notice"; }),
            2);
  const json& latest = again[0];
  EXPECT_FALSE(latest.contains("requesterEmail"));
  EXPECT_EQ(latest["noticeModelID"], modelID);
  EXPECT_EQ(latest["subject"], "Meldung eines rechtswidrigen Inhalts: " + title);
  EXPECT_EQ(latest["events"].size(), 1u);
}

TEST_F(SupportPageTest, ABadOrOversizedFormIsRefusedAndFilesNothing) {
  const std::size_t before = desk().size();
  const auto refused = [&](const char* what, httplib::Params fields, int status, const std::string& says) {
    const auto reply = post(fields);
    ASSERT_TRUE(reply) << what;
    EXPECT_EQ(reply->status, status) << what;
    EXPECT_NE(reply->body.find(says), std::string::npos) << what << ": " << reply->body;
    EXPECT_EQ(reply->body.find("<script>"), std::string::npos) << what << ": the form is shown escaped";
  };
  const auto with = [this](const char* field, std::string text) { return noticeWith(field, std::move(text)); };
  refused("unknown kind", with("category", "<script>x</script>"), 400, "Please choose the kind of content.");
  refused("no model link", with("link", "https://example.org/somewhere"), 400,
          "The link names no model of this marketplace.");
  refused("a model that is none", with("link", shareLink("00000000-0000-4000-8000-000000000000")), 400,
          "The link names no model of this marketplace.");
  refused("a link that is no address", with("link", "javascript:alert(1)"), 400,
          "The link names no model of this marketplace.");
  refused("too short a reason", with("reason", "  bad  "), 400, "10 to 4,000 characters");
  refused("too long a reason", with("reason", std::string(4001, 'x')), 400, "10 to 4,000 characters");
  refused("reason past its size", with("reason", std::string(20000, 'x')), 400, "A field is too long.");
  refused("link past its size", with("link", link + "?" + std::string(3000, 'x')), 400, "A field is too long.");
  refused("no address", with("contact", "not an address"), 400, "The contact address is invalid.");
  // Only a page of this site's own web base names a model: the same path on any other host, or
  // the host hidden in another, does not.
  const std::string path = link.substr(server_->rootURL().size());
  for (const std::string& elsewhere :
       {"https://evil.example.net" + path, "http" + link.substr(5), server_->rootURL() + ".evil.example.net" + path,
        server_->rootURL() + "@evil.example.net" + path, "https://evil.example.net/?" + link,
        server_->rootURL() + "/support" + path}) {
    refused("a link elsewhere", with("link", elsewhere), 400, "The link names no model of this marketplace.");
  }
  refused("no topic", with("topic", ""), 404, "legal notices only");
  // What was typed comes back in the form, escaped.
  auto hostile = with("reason", "</textarea><script>alert(1)</script>");
  hostile.erase("category");
  const auto typed = post(hostile);
  ASSERT_TRUE(typed);
  EXPECT_NE(typed->body.find("&lt;/textarea&gt;&lt;script&gt;"), std::string::npos) << typed->body;

  // A sender the administrators blocked files nothing either.
  call("POST", "admin/support-senders", admin,
       json{{"email", "noise@example.org"}, {"blocked", true}, {"reason", "Bulk"}});
  refused("blocked sender", notice("noise@example.org"), 403, "not accepted");
  EXPECT_EQ(desk().size(), before);
}

// A notice names only a model that anyone may see: one held for review or removed is refused
// with the words of an unknown one, files nothing and mails nothing, so that its title stays
// with the people who may see it.
TEST_F(SupportPageTest, ALinkToAModelThatIsNotPublicIsRefusedAsAnUnknownOne) {
  const std::size_t before = desk().size();
  ASSERT_EQ(call("POST", "models/seed-006/moderation", admin,
                 json{{"action", "hold_model"}, {"note", "Checking the licence"}})
                .body["moderationStatus"],
            "quarantined");
  ASSERT_EQ(StandIn::standInClient(*server_)
                .Post("/test/hold-for-review", json{{"modelID", "seed-007"}, {"reason", "image"}}.dump(),
                      "application/json")
                ->status,
            200);
  ASSERT_EQ(call("POST", "models/seed-008/moderation", admin,
                 json{{"action", "remove"}, {"reason", "spam_or_misleading"}, {"note", "Spam"}})
                .body["moderationStatus"],
            "removed");
  for (const char* id : {"seed-006", "seed-007", "seed-008", "seed-999"}) {
    const std::string hidden = call("GET", std::string("models/") + id, admin).body.value("title", "no such model");
    auto fields = noticeWith("link", shareLink(id));
    fields.erase("contact");
    fields.emplace("contact", "watcher@example.org");
    const auto reply = post(fields);
    ASSERT_TRUE(reply) << id;
    EXPECT_EQ(reply->status, 400) << id;
    EXPECT_NE(reply->body.find("The link names no model of this marketplace."), std::string::npos)
        << id << ": " << reply->body;
    EXPECT_EQ(reply->body.find(hidden), std::string::npos) << id << ": the page names the model";
  }
  EXPECT_EQ(desk().size(), before);
  const json mails =
      json::parse(StandIn::standInClient(*server_).Get("/test/outbox?to=watcher@example.org")->body)["messages"];
  EXPECT_TRUE(mails.empty()) << mails.dump();
}

// What cannot be taken as it was sent comes back as the form with its own error, in the form's
// default language when the language is none: a topic that is not text, a field past its size.
TEST_F(SupportPageTest, AnUnreadableOrOversizedFieldComesBackAsTheForm) {
  const std::size_t before = desk().size();
  const struct {
    const char* what;
    const char* field;
    std::string text;
    const char* says;
  } cases[] = {
      {"a topic that is not text", "topic", "legal_notice\xFF", "A field holds characters that cannot be read."},
      {"a language of nine bytes", "lang", "deutschxx", "A field is too long."},
      {"a reason past its size", "reason", std::string(20000, 'x'), "A field is too long."},
      {"a contact past its size", "contact", std::string(400, 'x') + "@example.org", "A field is too long."},
  };
  for (const auto& c : cases) {
    const auto reply = post(noticeWith(c.field, c.text));
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, 400) << c.what;
    EXPECT_NE(reply->body.find(c.says), std::string::npos) << c.what << ": " << reply->body;
    EXPECT_NE(reply->body.find("<h1>Report illegal content</h1>"), std::string::npos) << c.what << ": the form";
    EXPECT_NE(reply->body.find("name=\"reason\""), std::string::npos) << c.what << ": the form";
  }
  // The German form says it in German; the form as the program opens it does the same.
  auto german = noticeWith("reason", std::string(20000, 'x'));
  german.erase("lang");
  german.emplace("lang", "de");
  const auto refused = post(german);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->body.find("Ein Feld ist zu lang."), std::string::npos) << refused->body;
  auto client = StandIn::standInClient(*server_);
  for (const std::string& query : {"&lang=" + std::string(9, 'd'), "&location=" + std::string(3000, 'x')}) {
    const auto page = client.Get("/support?topic=legal_notice" + query);
    ASSERT_TRUE(page) << query;
    EXPECT_EQ(page->status, 400) << query;
    EXPECT_NE(page->body.find("A field is too long."), std::string::npos) << query;
    EXPECT_NE(page->body.find("<h1>Report illegal content</h1>"), std::string::npos) << query << ": " << page->body;
  }
  EXPECT_EQ(desk().size(), before);
}

// Bytes that are not UTF-8 in any field of the form: each refused with the form's own error, nothing
// filed and nothing mailed, and the desk keeps answering; text in any script is filed and opens.
TEST_F(SupportPageTest, EveryFieldMustBeTextAndEveryFiledNoticeOpensForTheDesk) {
  restartWithLog();
  const std::string reason = "It copies my castle, see my portfolio.";
  const struct {
    const char* what;
    const char* field;
    std::string bytes;
  } cases[] = {
      {"a stray byte in the reason", "reason", "It copies my castle \xFF see my portfolio."},
      {"an overlong slash in the reason", "reason", "It copies my castle \xC0\xAF see my portfolio."},
      {"a surrogate in the reason", "reason", "It copies my castle \xED\xA0\x80 see my portfolio."},
      {"a character cut short at the end", "reason", reason + "\xE2\x82"},
      {"a code point past U+10FFFF", "reason", reason + "\xF4\x90\x80\x80"},
      {"a stray byte in the contact", "contact", "r\xFF" "e@example.org"},
      {"a Latin-1 contact", "contact", "j\xFCrgen@example.org"},
      {"a stray byte in the link", "link", link + "\xFF"},
      {"a stray byte in the kind", "category", "copyright\xFF"},
      {"a stray byte in the language", "lang", "de\xFF"},
      {"a field of another name", "x\xFF", "1"},
  };
  const std::size_t before = desk().size();
  for (const auto& c : cases) {
    const auto reply = post(noticeWith(c.field, c.bytes));
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, 400) << c.what;
    EXPECT_NE(reply->body.find("A field holds characters that cannot be read."), std::string::npos)
        << c.what << ": " << reply->body;
    EXPECT_TRUE(isValidUTF8(reply->body)) << c.what << ": the form comes back as text";
    EXPECT_NE(reply->body.find("name=\"reason\""), std::string::npos) << c.what << ": the form itself";
  }
  EXPECT_EQ(mailsLogged(), 0u) << "no mail for a notice that is not filed";
  const auto list = call("GET", "admin/support?q=&limit=50&queue=all", admin);
  ASSERT_EQ(list.status, 200) << list.raw;
  EXPECT_EQ(list.body.at("items").size(), before);

  // Text in other scripts is filed, read back, and confirmed once it is stored.
  auto fields = notice();
  fields.erase("reason");
  fields.emplace("reason", "Es kopiert meine Burg: Schlo\xC3\x9F, Stra\xC3\x9F" "e, \xE5\x9F\x8E \xF0\x9F\x8F\xB0.");
  const auto filed = post(fields);
  ASSERT_TRUE(filed);
  ASSERT_EQ(filed->status, 200) << filed->body;
  EXPECT_EQ(mailsLogged(), 1u);
  for (const char* queue : {"all", "active", "new"}) {
    const auto items = call("GET", std::string("admin/support?q=&limit=50&queue=") + queue, admin);
    EXPECT_EQ(items.status, 200) << queue << ": " << items.raw;
  }
  const json items = desk();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0]["category"], "legal_notice");
  for (const json& item : items) {
    const auto opened = call("GET", "admin/support/" + item["id"].get<std::string>(), admin);
    EXPECT_EQ(opened.status, 200) << opened.raw;
  }
  EXPECT_NE(items[0]["message"].get<std::string>().find("Schlo\xC3\x9F"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
