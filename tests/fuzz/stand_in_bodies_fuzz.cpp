// Request bodies sent to the stand-in server over its real HTTPS, in one process: byte 0 picks
// the route, byte 1 the caller (nobody, a member, an administrator), the rest is the body. Every
// request gets an answer, none of them a server error, and the server keeps serving.
//
// The support page's form takes "{web}" in its body as the server's web base (its address has a
// port of its own each run), so that seeds can name the seeded models' pages; every notice the
// form files opens for an administrator, and the desk's list keeps answering.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "account_server.hpp"
#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"

namespace {

using Tessaria::StandIn::AccountServer;
using Tessaria::StandIn::AccountServerOptions;

struct Route {
  const char* method;
  const char* path;
  const char* contentType;
};

// The routes that read a body; the seeded models and test accounts are there from the start.
constexpr Route routes[] = {
    {"POST", "/api/auth/email/login", "application/json"},
    {"POST", "/api/auth/email/register", "application/json"},
    {"POST", "/api/auth/email/register/verify", "application/json"},
    {"POST", "/api/auth/email/register/resend", "application/json"},
    {"POST", "/api/auth/email/password-reset/request", "application/json"},
    {"POST", "/api/auth/google", "application/json"},
    {"POST", "/api/auth/apple/mac/exchange", "application/json"},
    {"PATCH", "/api/auth/me", "application/json"},
    {"POST", "/api/auth/me/email/request", "application/json"},
    {"POST", "/api/auth/me/email/confirm", "application/json"},
    {"PATCH", "/api/auth/me/password", "application/json"},
    {"POST", "/api/models", "application/json"},
    {"PATCH", "/api/models/seed-001", "application/json"},
    {"POST", "/api/models/seed-002/report", "application/json"},
    {"POST", "/api/models/seed-003/moderation", "application/json"},
    {"PUT",
     "/api/models/seed-004/artifacts/java-datapack?filename=a.zip&targetVersion=&"
     "generatorVersion=g",
     "application/zip"},
    {"POST", "/api/admin/support-senders", "application/json"},
    {"DELETE", "/api/models/seed-005", "application/json"},
    {"POST", "/api/models/seed-006/like", "application/json"},
    {"POST", "/support", "application/x-www-form-urlencoded"},
};
constexpr std::size_t routeCount = sizeof routes / sizeof routes[0];

struct Stand {
  std::unique_ptr<AccountServer> server;
  std::unique_ptr<httplib::Client> client;
  std::string member;
  std::string admin;
};

std::unique_ptr<httplib::Client> clientOf(const AccountServer& server) {
  auto client = std::make_unique<httplib::Client>(server.rootURL());
  client->set_ca_cert_path(std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/ca.pem");
  client->enable_server_certificate_verification(true);
  client->set_keep_alive(true);
  return client;
}

std::string sessionOf(httplib::Client& client, const std::string& email, const std::string& role) {
  const auto reply = client.Post("/test/session",
                                 nlohmann::json{{"email", email}, {"role", role}}.dump(),
                                 "application/json");
  Tessaria::Fuzz::require(reply && reply->status == 200, "a test session can be made");
  return nlohmann::json::parse(reply->body)["sessionToken"].get<std::string>();
}

Stand& stand() {
  static Stand made = [] {
    AccountServerOptions options;
    options.certificateFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.pem";
    options.keyFile = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES) + "/server.key";
    options.testEndpoints = true;
    options.passwordIterations = 1000;
    options.adminEmails = {"admin@example.com"};
    Stand stand;
    stand.server = std::make_unique<AccountServer>(options);
    stand.server->start();
    stand.server->seed(8);
    stand.client = clientOf(*stand.server);
    stand.member = sessionOf(*stand.client, "member@example.com", "standard");
    stand.admin = sessionOf(*stand.client, "admin@example.com", "admin");
    return stand;
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  if (size < 2) return 0;
  Stand& s = stand();
  const Route& route = routes[data[0] % routeCount];
  httplib::Headers headers;
  if (data[1] % 3 == 1) headers.emplace("X-Session-Token", s.member);
  if (data[1] % 3 == 2) headers.emplace("X-Session-Token", s.admin);
  const std::string_view path = route.path;
  const bool supportForm = path == "/support";
  const std::string body = supportForm
                               ? Fuzz::replaced(Fuzz::text(data + 2, size - 2), "{web}", s.server->rootURL())
                               : std::string(Fuzz::text(data + 2, size - 2));
  const std::string method = route.method;
  httplib::Result reply =
      method == "POST"    ? s.client->Post(route.path, headers, body, route.contentType)
      : method == "PATCH" ? s.client->Patch(route.path, headers, body, route.contentType)
      : method == "PUT"   ? s.client->Put(route.path, headers, body, route.contentType)
                          : s.client->Delete(route.path, headers, body, route.contentType);
  if (!reply) {
    // A connection the server closed on a refused body is opened again once.
    s.client = clientOf(*s.server);
    reply = s.client->Get("/api/auth/me");
  }
  Fuzz::require(static_cast<bool>(reply), "every request is answered");
  Fuzz::require(reply->status < 500, "no body makes a server error");
  if (supportForm && reply->status == 200) {
    // The notice just filed is the desk's newest request: the list and the request itself open.
    const httplib::Headers admin{{"X-Session-Token", s.admin}};
    const auto list = s.client->Get("/api/admin/support?q=&limit=1&queue=all", admin);
    Fuzz::require(list && list->status == 200, "the desk lists the requests after a notice");
    const auto items = nlohmann::json::parse(list->body, nullptr, false);
    Fuzz::require(items.is_object() && items["items"].is_array() && items["items"].size() == 1,
                  "the desk lists the notice");
    const std::string opened = "/api/admin/support/" + items["items"][0].value("id", std::string());
    const auto request = s.client->Get(opened, admin);
    Fuzz::require(request && request->status == 200, "every filed notice opens for an administrator");
  }
  return 0;
}
