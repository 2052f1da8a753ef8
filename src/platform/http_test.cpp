/*
 * Tests the transport against a local HTTPS server and the address functions on plain strings. The
 * fixture gives each test a fresh server with routes that answer at once, redirect, send much, or
 * send slowly, and a transport that accepts the server's own authority. The time limits in the
 * tests are chosen against the delays in the routes, so the two must change together.
 */
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/https_test_server.hpp"

namespace Tessaria {
namespace {

using TestingSupport::HTTPSTestServer;

class HTTPTransportTest : public ::testing::Test {
 protected:
  // Every route is registered before the server starts.
  void SetUp() override {
    server.routes().Get("/hello", [](const auto& request, auto& response) {
      response.set_content("hello " + request.get_header_value("X-Name"), "text/plain");
    });
    server.routes().Post("/echo", [](const auto& request, auto& response) {
      response.status = 201;
      response.set_content(request.body, "application/json");
    });
    // The origin is read when a request arrives, not when the route is registered.
    server.routes().Get("/moved", [this](const auto&, auto& response) {
      response.status = 302;
      response.set_header("Location", server.origin() + "/hello");
    });
    // 70,000 bytes lie just above 64 KiB (65,536), so the budget test can fall on either side.
    server.routes().Get("/big", [](const auto&, auto& response) {
      response.set_content(std::string(70'000, 'x'), "text/plain");
    });
    // Eight bytes, one every 300 ms; and a body that starts only after 2.5 s.
    server.routes().Get("/trickle", [](const auto&, auto& response) {
      // The count lives in the lambda, which is called again for each piece. The whole body takes
      // about 8 * 300 ms = 2.4 s with no gap near a second.
      response.set_chunked_content_provider("text/plain", [sent = 0](std::size_t, httplib::DataSink& sink) mutable {
        if (sent == 8) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ++sent;
        return sink.write("x", 1);
      });
    });
    server.routes().Get("/stalled", [](const auto&, auto& response) {
      response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        sink.write("late", 4);
        sink.done();
        return true;
      });
    });
    // Holds back the whole reply, headers included, for 1.5 s.
    server.routes().Get("/slow", [](const auto&, auto& response) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      response.set_content("late", "text/plain");
    });
    server.start();
  }

  HTTPRequest request(std::string path) {
    HTTPRequest request;
    request.url = server.origin() + path;
    return request;
  }

  // Gives the kind of the error that a send throws. A send that succeeds marks the test as failed,
  // and the value returned then only satisfies the signature.
  HTTPError::Kind failure(HTTPTransport& transport, const HTTPRequest& request) {
    try {
      transport.send(request);
    } catch (const HTTPError& error) {
      return error.kind();
    }
    ADD_FAILURE() << "no failure for " << request.url;
    return HTTPError::Kind::failed;
  }

  // Must be declared before the transport, whose initialiser asks the server for its authority
  // file.
  HTTPSTestServer server;
  CurlTransport trusting{CurlTransport::Options{.extraCAFile = server.authorityFile()}};
};

TEST_F(HTTPTransportTest, SendsHeadersAndBodiesAndReturnsEveryStatus) {
  HTTPRequest hello = request("/hello");
  hello.headers = {{"X-Name", "Ada"}};
  const HTTPResponse greeting = trusting.send(hello);
  EXPECT_EQ(greeting.status, 200);
  EXPECT_EQ(greeting.body, "hello Ada");
  // Asked in lower case to show that the header's name is matched without regard to case.
  EXPECT_EQ(greeting.header("content-type"), "text/plain");

  HTTPRequest echo = request("/echo");
  echo.method = "POST";
  echo.body = R"({"a":1})";
  const HTTPResponse echoed = trusting.send(echo);
  EXPECT_EQ(echoed.status, 201);
  EXPECT_EQ(echoed.body, echo.body);

  // A route that does not exist still gives a reply, not an exception.
  EXPECT_EQ(trusting.send(request("/missing")).status, 404);
  // A redirect is the reply itself; its target is not asked.
  const HTTPResponse moved = trusting.send(request("/moved"));
  EXPECT_EQ(moved.status, 302);
  EXPECT_TRUE(moved.body.empty() || moved.body.find("hello") == std::string::npos);
}

TEST_F(HTTPTransportTest, RefusesWhatIsNotSafeOrNotWithinItsBudgets) {
  HTTPRequest big = request("/big");
  big.maxResponseBytes = 64u << 10;
  EXPECT_EQ(failure(trusting, big), HTTPError::Kind::tooLarge);
  // A body of exactly the budget's size is accepted.
  big.maxResponseBytes = 70'000;
  EXPECT_EQ(trusting.send(big).body.size(), 70'000u);

  HTTPRequest slow = request("/slow");
  // 200 ms run out well within the route's 1.5 s.
  slow.timeout = std::chrono::milliseconds(200);
  EXPECT_EQ(failure(trusting, slow), HTTPError::Kind::timedOut);

  // The idle limit ends a transfer that stalls, not one that keeps coming; the whole limit ends
  // either.
  HTTPRequest trickle = request("/trickle");
  trickle.timeout = std::chrono::milliseconds(20'000);
  trickle.idleTimeout = std::chrono::seconds(1);
  EXPECT_EQ(trusting.send(trickle).body, "xxxxxxxx");
  // The bytes still come every 300 ms, but the whole body needs about 2.4 s, so the overall limit
  // of 1.2 s ends it.
  trickle.timeout = std::chrono::milliseconds(1'200);
  EXPECT_EQ(failure(trusting, trickle), HTTPError::Kind::timedOut);
  HTTPRequest stalled = request("/stalled");
  stalled.timeout = std::chrono::milliseconds(20'000);
  // The silence of 2.5 s is longer than the idle limit of 1 s, while the overall limit of 20 s is
  // far off.
  stalled.idleTimeout = std::chrono::seconds(1);
  EXPECT_EQ(failure(trusting, stalled), HTTPError::Kind::timedOut);
  // Without the idle limit the same silence is allowed, and the late body arrives whole.
  stalled.idleTimeout.reset();
  EXPECT_EQ(trusting.send(stalled).body, "late");

  HTTPRequest plain = request("/hello");
  // Uses the server's real port, so the refusal comes from the scheme and not from a failed
  // connection.
  plain.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/hello";
  EXPECT_EQ(failure(trusting, plain), HTTPError::Kind::insecure);
  HTTPRequest unreadable = request("/hello");
  unreadable.url = "https://";
  EXPECT_EQ(failure(trusting, unreadable), HTTPError::Kind::badURL);

  // Without the test authority the server's certificate is not trusted.
  CurlTransport system;
  // The refused certificate is reported as cannotConnect.
  EXPECT_EQ(failure(system, request("/hello")), HTTPError::Kind::cannotConnect);
}

TEST(URLTest, SplitsAbsoluteURLsAndReadsQueries) {
  const auto parts = splitURL("HTTPS://127.0.0.1:8443/api/?view=account&x#top");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "127.0.0.1");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/api/");
  EXPECT_EQ(parts->query, "view=account&x");
  // In order: no colon twice, a single slash, an empty host, ports below and above the range, a
  // port with a letter, a space, a scheme that starts with a digit, and user information before
  // the host.
  for (const char* bad :
       {"", "no-scheme", "https:/one-slash", "https://", "https://h:0/", "https://h:99999/",
        "https://h:12a/", "https://a b/", "1x://h/", "https://user@h/"}) {
    EXPECT_FALSE(splitURL(bad)) << bad;
  }
  // A missing path stays empty and is not turned into a slash.
  EXPECT_EQ(splitURL("https://h")->path, "");
  EXPECT_FALSE(splitURL("https://h/p")->query);

  // Covers an escape, an item without "=", an empty value, a repeated name and a broken escape. No
  // value and an empty value must stay distinct.
  const auto items = queryItems("state=a%2Fb&error&code=&state=second&%zz=1");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (std::pair<std::string, std::optional<std::string>>{"state", "a/b"}));
  EXPECT_EQ(items[1].second, std::nullopt);
  EXPECT_EQ(items[2].second, "");
  EXPECT_EQ(items[4].first, "%zz");
  EXPECT_EQ(encodeQuery({{"scope", "openid email"}, {"redirect_uri", "http://127.0.0.1:1/x"}}),
            "scope=openid%20email&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2Fx");
}

}  // namespace
}  // namespace Tessaria
