// The stand-in under hostile and heavy traffic on 127.0.0.1: bodies past the limit in every
// framing, clients that send a byte a second, and a burst of sign-ins. Every connection here is
// bounded in bytes and time and ends by itself.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "account_server.hpp"
#include "sign_in_load.hpp"
#include "stand_in_test_support.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The peak resident size of this process (the server runs in it), in KiB.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A connection to the stand-in driven by hand, for what httplib's client cannot do: send a
// request slowly, go on sending after the server has answered, or stop halfway.
class RawConnection {
 public:
  // With `tls`, completes the handshake trusting the stand-in's CA; without, stays plain TCP.
  RawConnection(int port, bool tls) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    // No write or read of the test waits long on a server that stopped reading.
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connected_ = true;
    if (!tls) return;
    ssl_ = SSL_new(context());
    SSL_set_fd(ssl_, fd_);
    SSL_set1_host(ssl_, "127.0.0.1");
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~RawConnection() {
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }

  // False once the connection is gone.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const int sent = ssl_ ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                            : static_cast<int>(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // Whether the server has sent an answer or closed within `wait`. Records that carry no data
  // (the session tickets a TLS 1.3 server sends after the handshake) are no answer.
  bool readable(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    for (;;) {
      if (ssl_ && SSL_pending(ssl_) > 0) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, static_cast<int>(std::max(left.count(), 0L))) <= 0) return false;
      if (!ssl_) return true;
      const int flags = fcntl(fd_, F_GETFL);
      fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
      char byte = 0;
      const int got = SSL_peek(ssl_, &byte, 1);
      const int error = SSL_get_error(ssl_, got);
      fcntl(fd_, F_SETFL, flags);
      if (got > 0 || error != SSL_ERROR_WANT_READ) return true;
    }
  }

  // The status of the server's answer; 0 when the connection ended without one.
  int status() {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n") == std::string::npos) {
      const int got = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer)
                           : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
      if (got <= 0) break;
      head.append(buffer, static_cast<size_t>(got));
    }
    if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return 0;
    return std::stoi(head.substr(9, 3));
  }

  // Whether the server has closed the connection: its end of input, after whatever it sent.
  bool closedByServer() {
    char buffer[4096];
    while (readable(0ms)) {
      const int got = ssl_ ? SSL_read(ssl_, buffer, sizeof buffer)
                           : static_cast<int>(::recv(fd_, buffer, sizeof buffer, 0));
      if (got <= 0) return true;
    }
    return false;
  }

 private:
  static SSL_CTX* context() {
    static SSL_CTX* const shared = [] {
      SSL_CTX* made = SSL_CTX_new(TLS_client_method());
      SSL_CTX_load_verify_locations(made, standInAuthority().c_str(), nullptr);
      SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
      return made;
    }();
    return shared;
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
};

std::string loginBody(const std::string& email, const std::string& password) {
  return json{{"email", email}, {"password", password}, {"deviceID", "d"}, {"deviceName", "n"}}
      .dump();
}

std::string gzipOf(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The gzip stream of `size` zero bytes, made from a small buffer: about a thousandth of the size.
std::string gzipOfZeros(size_t size) {
  static const std::string zeros(1 << 20, '\0');
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  char buffer[16384];
  for (size_t left = size;;) {
    const size_t piece = std::min(left, zeros.size());
    left -= piece;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(piece);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (left == 0) break;
  }
  deflateEnd(&stream);
  return out;
}

std::string chunked(std::string_view body) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", body.size());
  return std::string(size) + std::string(body) + "\r\n0\r\n\r\n";
}

std::string head(const std::string& method, const std::string& path,
                 const std::vector<std::string>& fields) {
  std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& field : fields) text += field + "\r\n";
  return text + "\r\n";
}

TEST(StandInLimits, RefusesBodiesPastTheLimitInEveryFramingWithItsMemoryFlat) {
  auto server = startTestServer();
  const auto bomb = gzipOfZeros(63u << 20);
  ASSERT_LT(bomb.size(), 64u * 1024) << "under the Content-Length limit";
  const auto json = loginBody("nobody@example.com", "whatever1");
  const auto smallGzip = gzipOf(json);
  const std::string piece(64 * 1024, 'a');
  const std::string chunkHead = "10000\r\n";

  struct Case {
    const char* what;
    std::string head;
    // Sends the body; the stream stops as soon as the server answers.
    std::function<void(RawConnection&)> body;
    int status;
  };
  const auto stream = [&](size_t total, bool inChunks) {
    return [&, total, inChunks](RawConnection& connection) {
      for (size_t sent = 0; sent < total && !connection.readable(0ms); sent += piece.size()) {
        if (!connection.send(inChunks ? chunkHead + piece + "\r\n" : piece)) return;
      }
      if (inChunks) connection.send("0\r\n\r\n");
    };
  };
  // Header lines without end: httplib keeps every one it reads.
  const auto endlessHeaders = [](RawConnection& connection) {
    const std::string lines = [] {
      std::string text;
      for (int i = 0; i < 4096; ++i) text += "a:b\r\n";
      return text;
    }();
    for (size_t sent = 0; sent < (16u << 20) && !connection.readable(0ms); sent += lines.size()) {
      if (!connection.send(lines)) return;
    }
  };
  const auto once = [](std::string bytes) {
    return [bytes](RawConnection& connection) { connection.send(bytes); };
  };
  const std::string login = "/api/auth/email/login";
  const std::string jsonType = "Content-Type: application/json";
  const Case cases[] = {
      {"256 MiB, chunked", head("POST", login, {jsonType, "Transfer-Encoding: chunked"}),
       stream(256u << 20, true), 413},
      {"63 MiB in 62 KiB of gzip",
       head("POST", login,
            {jsonType, "Content-Encoding: gzip",
             "Content-Length: " + std::to_string(bomb.size())}),
       once(bomb), 413},
      {"63 MiB in gzip, chunked",
       head("POST", login, {jsonType, "Content-Encoding: gzip", "Transfer-Encoding: chunked"}),
       once(chunked(bomb)), 413},
      {"256 MiB announced, nothing sent",
       head("POST", login, {jsonType, "Content-Length: 268435456"}), once(""), 413},
      {"a length past any number", head("POST", login, {jsonType, "Content-Length: 99999999999999999999999"}),
       once(""), 413},
      {"256 MiB to an unknown address",
       head("POST", "/api/nothing", {jsonType, "Transfer-Encoding: chunked"}),
       stream(256u << 20, true), 413},
      {"16 MiB of header lines", "POST " + login + " HTTP/1.1\r\n", endlessHeaders, 400},
      {"256 MiB with PUT", head("PUT", login, {jsonType, "Transfer-Encoding: chunked"}),
       stream(256u << 20, true), 405},
      {"a small body in gzip",
       head("POST", login,
            {jsonType, "Content-Encoding: gzip",
             "Content-Length: " + std::to_string(smallGzip.size())}),
       once(smallGzip), 415},
      {"a small body in an unknown coding",
       head("POST", login,
            {jsonType, "Content-Encoding: zz", "Content-Length: " + std::to_string(json.size())}),
       once(json), 415},
      // Still served: chunked is how some clients send any body.
      {"a small body, chunked", head("POST", login, {jsonType, "Transfer-Encoding: chunked"}),
       once(chunked(json)), 401},
  };
  for (const auto& c : cases) {
    const long before = peakResidentKiB();
    RawConnection connection(server->port(), true);
    ASSERT_TRUE(connection.connected()) << c.what;
    ASSERT_TRUE(connection.send(c.head)) << c.what;
    c.body(connection);
    const bool answered = connection.readable(10s);
    EXPECT_TRUE(answered) << c.what << ": no answer";
    if (answered) {
      EXPECT_EQ(connection.status(), c.status) << c.what;
    }
    const long grown = peakResidentKiB() - before;
    EXPECT_LT(grown, 16 * 1024) << c.what << ": the peak resident size grew by " << grown << " KiB";
  }
  EXPECT_EQ(standInClient(*server).Get("/api/auth/me")->status, 401) << "still serving";
}

// A package for a model the caller cannot send one to is refused with one answer, however its
// body is framed and however much of it the server reads before it answers.
TEST(StandInLimits, RefusesAPackageOfAnUnknownModelAlikeInEveryFraming) {
  auto server = startTestServer();
  const auto session = standInClient(*server).Post(
      "/test/session", json{{"email", "maker@example.com"}, {"role", "standard"}}.dump(),
      "application/json");
  ASSERT_TRUE(session && session->status == 200);
  const std::string token = json::parse(session->body)["sessionToken"];
  const std::string piece(64 * 1024, 'p');
  for (const bool inChunks : {false, true}) {
    for (const size_t total : {piece.size(), size_t{4} << 20}) {
      const std::string what = std::string(inChunks ? "chunked" : "with its length") + ", " +
                               std::to_string(total) + " bytes";
      std::vector<std::string> fields = {"Content-Type: application/zip",
                                         "X-Session-Token: " + token};
      fields.push_back(inChunks ? "Transfer-Encoding: chunked"
                                : "Content-Length: " + std::to_string(total));
      RawConnection connection(server->port(), true);
      ASSERT_TRUE(connection.connected()) << what;
      ASSERT_TRUE(connection.send(
          head("PUT", "/api/models/seed-999/artifacts/java-datapack?filename=p.zip", fields)));
      for (size_t sent = 0; sent < total && !connection.readable(0ms); sent += piece.size()) {
        if (!connection.send(inChunks ? "10000\r\n" + piece + "\r\n" : piece)) break;
      }
      if (inChunks) connection.send("0\r\n\r\n");
      ASSERT_TRUE(connection.readable(10s)) << what << ": no answer";
      EXPECT_EQ(connection.status(), 404) << what;
    }
  }
}

// A connection that sends its request a byte a second, at one of three stages.
struct SlowClient {
  enum class Stage { handshake, headers, body };
  std::unique_ptr<RawConnection> connection;
  std::string drip;
  size_t next = 0;
  bool closed = false;
};

TEST(StandInLimits, SignsInBesideTwoHundredSlowClientsAndClosesThemAtTheirDeadline) {
  auto server = startTestServer();
  // The account exists before the slow clients come.
  {
    auto client = standInClient(*server);
    const auto page = ScriptedBrowser(standInAuthority())
                          .submit(server->apiBaseURL() + "/turnstile/email-registration?lang=en",
                                  {{"action", "verify"}});
    ASSERT_TRUE(page && page->location);
    const auto token = page->location->substr(page->location->find("token=") + 6);
    const auto challenge = json::parse(
        client.Post("/api/auth/email/register",
                    json{{"ageConfirmed", true}, {"email", "quick@example.com"},
                         {"password", "quick password"}, {"turnstileToken", token},
                         {"supportsEmailVerification", true}, {"deviceID", "d"},
                         {"deviceName", "n"}}
                        .dump(),
                    "application/json")
            ->body);
    const auto verified =
        client.Post("/api/auth/email/register/verify",
                    json{{"verificationToken", challenge["verificationToken"]},
                         {"code", lastMailedCode(*server, "quick@example.com")},
                         {"deviceID", "d"}, {"deviceName", "n"}}
                        .dump(),
                    "application/json");
    ASSERT_EQ(verified->status, 200) << verified->body;
  }

  constexpr int kSlowClients = 200;
  const auto body = loginBody("quick@example.com", "quick password");
  std::vector<SlowClient> slow(kSlowClients);
  for (int i = 0; i < kSlowClients; ++i) {
    const auto stage = static_cast<SlowClient::Stage>(i % 3);
    auto& client = slow[static_cast<size_t>(i)];
    client.connection =
        std::make_unique<RawConnection>(server->port(), stage != SlowClient::Stage::handshake);
    ASSERT_TRUE(client.connection->connected()) << i;
    switch (stage) {
      case SlowClient::Stage::handshake:
        // The start of a TLS record that never ends.
        client.drip = std::string("\x16\x03\x01\x02\x00", 5) + std::string(512, '\x01');
        break;
      case SlowClient::Stage::headers:
        client.drip = head("POST", "/api/auth/email/login",
                           {"Content-Type: application/json",
                            "Content-Length: " + std::to_string(body.size())}) +
                      body;
        break;
      case SlowClient::Stage::body:
        ASSERT_TRUE(client.connection->send(head(
            "POST", "/api/auth/email/login",
            {"Content-Type: application/json", "Content-Length: " + std::to_string(body.size())})));
        client.drip = body;
        break;
    }
  }
  // One thread sends every slow client its next byte each second and notes which the server
  // has closed; it alone touches the connections from here on.
  std::atomic<bool> stopping{false};
  std::atomic<int> open{kSlowClients};
  std::thread dripper([&] {
    while (!stopping && open > 0) {
      for (auto& client : slow) {
        if (client.closed) continue;
        if (client.connection->closedByServer() || client.next >= client.drip.size() ||
            !client.connection->send(std::string_view(client.drip).substr(client.next++, 1))) {
          client.closed = true;
          --open;
        }
      }
      std::this_thread::sleep_for(1s);
    }
  });

  std::this_thread::sleep_for(1s);
  const auto start = Clock::now();
  auto client = standInClient(*server);
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(3, 0);
  const auto reply = client.Post("/api/auth/email/login", body, "application/json");
  const auto took = Clock::now() - start;
  ASSERT_TRUE(reply) << "no answer beside the slow clients";
  EXPECT_EQ(reply->status, 200) << reply->body;
  EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                      << " ms";
  EXPECT_GT(open, kSlowClients / 2) << "the slow clients were still there";

  // Each had five seconds for its whole request.
  const auto deadline = Clock::now() + 10s;
  while (open > 0 && Clock::now() < deadline) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(open, 0) << "slow clients the server kept past their deadline";
  stopping = true;
  dripper.join();
}

TEST(StandInLimits, SignsInABurstOfClientsAtOnceWithinTheClientsTimeout) {
  auto server = startTestServer();
  // A smaller burst than the load tool's thousand (tessaria-account-server-load), at the tests'
  // quick password cost: the server must take every connection and answer each.
  const auto result =
      runSignInLoad(*server, {.signIns = 200, .authorityFile = standInAuthority()});
  EXPECT_EQ(result.succeeded, 200u);
  EXPECT_EQ(result.failed, 0u) << (result.failures.empty() ? "" : result.failures.front());
}

}  // namespace
}  // namespace Tessaria
