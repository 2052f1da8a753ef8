// The support page's legal notice over real HTTPS against a seeded stand-in: the form as the
// program's report link opens it (the model's link filled in, what comes from outside escaped),
// a notice filed into the desk as a request that names its model, and the forms that are refused
// without filing anything.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "marketplace_test_support.hpp"

namespace Tessaria {
namespace {

using nlohmann::json;

class SupportPageTest : public StandIn::MarketplaceStandIn {
 protected:
  void SetUp() override {
    MarketplaceStandIn::SetUp();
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
  json desk() { return call("GET", "admin/support?q=&limit=50&queue=all", admin).body["items"]; }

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

  // Only notices are taken here; a link past its size is refused.
  EXPECT_EQ(client.Get("/support")->status, 404);
  EXPECT_EQ(client.Get("/support?topic=feedback")->status, 404);
  EXPECT_EQ(client.Get("/support?topic=legal_notice&location=" + std::string(3000, 'x'))->status, 400);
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
  const auto with = [&](const char* field, std::string text) {
    auto fields = notice();
    fields.erase(field);
    fields.emplace(field, std::move(text));
    return fields;
  };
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

}  // namespace
}  // namespace Tessaria
