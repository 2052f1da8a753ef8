// What keeps slow or greedy clients from holding the stand-in server: a thread per connection up
// to a cap, and a watch over every TLS connection that closes it when its request has not arrived
// by a deadline or when it sends more bytes than a request of this server can need.
#pragma once

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Tessaria::StandIn {

// httplib's task queue: a thread per connection, started when a connection finds every thread
// busy, up to `maxThreads`; past the cap a connection waits for a thread to come free. Threads
// stay until shutdown(), which runs the connections already queued and joins them.
class ConnectionThreads final : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t maxThreads) : maxThreads_(maxThreads) {}
  ~ConnectionThreads() override { shutdown(); }
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void work();

  const std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// Watches the TLS connections of one SSL_CTX from the start of each handshake until the
// connection is freed. A connection is shut down (the thread serving it then sees its end) when
//  - its request (handshake, request line, headers and body) has not arrived within `allowance`
//    of the handshake's start; the server calls requestArrived() once it has the whole request,
//    and the time its handler takes is its own;
//  - it has sent more than `headerBytes` before its headers were read (headersRead()), or more
//    than `bodyBytes` further after them: httplib bounds neither the count of header lines nor a
//    body that no handler reads.
class ConnectionWatch {
 public:
  struct Limits {
    std::chrono::milliseconds allowance{5000};
    std::size_t headerBytes = 64 * 1024;
    std::size_t bodyBytes = 320 * 1024;
  };

  explicit ConnectionWatch(Limits limits);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Watches every connection that `context` makes from now on. The watch outlives the context's
  // connections (the server that owns it stops first).
  void watch(SSL_CTX* context);

  void headersRead(const SSL* connection);
  // After headersRead(): a route that takes a large body lets the connection send `bodyBytes`
  // after its headers and gives it `extra` time beyond the allowance to do so.
  void allowLargeBody(const SSL* connection, std::size_t bodyBytes,
                      std::chrono::milliseconds extra);
  void requestArrived(const SSL* connection);

  // Shuts down every connection still waiting for its request, and each that starts until
  // reopen(): for a server that stops.
  void closeAll();
  void reopen();

 private:
  struct Watched {
    int socket = -1;
    std::chrono::steady_clock::time_point deadline;
    bool waiting = true;  // for its request; false once it has arrived
    std::size_t received = 0;
    std::size_t budget = 0;
  };

  static int connectionIndex();
  static void onInfo(const SSL* connection, int where, int value);
  static void onFree(void* parent, void* pointer, CRYPTO_EX_DATA* data, int index, long argl,
                     void* argp);
  static long onRead(BIO* bio, int operation, const char* data, std::size_t length, int argi,
                     long argl, int result, std::size_t* processed);

  void started(const SSL* connection);
  void forget(const SSL* connection);
  // False when the connection has used its budget: its next read fails.
  bool mayRead(const SSL* connection);
  void received(const SSL* connection, std::size_t bytes);
  void run();

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<const SSL*, Watched> connections_;
  bool closing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Tessaria::StandIn
