/*
 * Runs queued connection jobs on a capped, growing set of threads, and separately limits how long
 * each TLS connection may take and how many bytes it may send. A handshake on a watched SSL_CTX
 * registers the connection, a callback on its read BIO charges each read to a budget, and a timer
 * thread shuts down sockets still waiting at their deadline. The server moves the limits along as
 * headers and requests arrive, and freeing the SSL object removes its entry. The thread pool and
 * the watch each guard their state with their own mutex.
 */
#include "connection_limits.hpp"

#include <openssl/bio.h>
#include <sys/socket.h>

#include <algorithm>
#include <system_error>

namespace Tessaria::StandIn {

// ---- threads ----

void ConnectionThreads::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // Each idle thread takes one of the queued connections; a connection beyond them gets a
  // thread of its own while the cap allows.
  if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
    try {
      // No notify is needed: the new thread finds the queue filled and takes a job without
      // sleeping.
      threads_.emplace_back([this] { work(); });
      return;
    } catch (const std::system_error&) {
      // Out of threads for now: the connection waits for one of those there are.
      if (threads_.empty()) throw;
    }
  }
  wake_.notify_one();
}

// Jobs already queued still run, since a worker leaves only once the queue is empty. The joins
// happen without the mutex, which the workers need to finish.
void ConnectionThreads::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

void ConnectionThreads::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A notified thread counts as idle until it has the mutex again, and its job stays queued just
    // as long, so enqueue compares matching numbers.
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

// ---- the watch ----

namespace {

// Where an SSL_CTX keeps its watch, and where each watched connection keeps it.
int contextIndex() {
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

// The index's free function tells the watch when a connection is freed: httplib frees it before
// it closes the socket, so the watch never shuts down a socket number that a newer connection
// has been given.
int ConnectionWatch::connectionIndex() {
  static const int index =
      SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &ConnectionWatch::onFree);
  return index;
}

ConnectionWatch::ConnectionWatch(Limits limits) : limits_(limits) {
  connectionIndex();
  thread_ = std::thread([this] { run(); });
}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// The context keeps a bare pointer, so the watch must outlive every handshake on it.
void ConnectionWatch::watch(SSL_CTX* context) {
  SSL_CTX_set_ex_data(context, contextIndex(), this);
  SSL_CTX_set_info_callback(context, &ConnectionWatch::onInfo);
}

void ConnectionWatch::onInfo(const SSL* connection, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_START) == 0) return;
  auto* watch = static_cast<ConnectionWatch*>(
      SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), contextIndex()));
  if (watch) watch->started(connection);
}

void ConnectionWatch::onFree(void* parent, void* pointer, CRYPTO_EX_DATA*, int, long, void*) {
  if (pointer) static_cast<ConnectionWatch*>(pointer)->forget(static_cast<const SSL*>(parent));
}

// OpenSSL calls this before and after each read of the socket. Returning -1 beforehand stops the
// read; afterwards the bytes are counted as they came off the wire, TLS overhead included.
long ConnectionWatch::onRead(BIO* bio, int operation, const char*, std::size_t, int, long,
                             int result, std::size_t* processed) {
  const bool before = operation == BIO_CB_READ;
  const bool after = operation == (BIO_CB_READ | BIO_CB_RETURN);
  if (!before && !after) return result;
  const auto* connection = reinterpret_cast<const SSL*>(BIO_get_callback_arg(bio));
  auto* watch =
      static_cast<ConnectionWatch*>(SSL_get_ex_data(connection, connectionIndex()));
  if (!watch) return result;
  if (before) return watch->mayRead(connection) ? result : -1;
  if (result > 0 && processed) watch->received(connection, *processed);
  return result;
}

void ConnectionWatch::started(const SSL* connection) {
  const int socket = SSL_get_fd(connection);
  if (socket < 0) return;
  std::lock_guard lock(mutex_);
  if (closing_) {
    ::shutdown(socket, SHUT_RDWR);
    return;
  }
  // A later handshake on the same connection changes nothing, so it cannot win a fresh deadline or
  // budget.
  const auto [entry, added] = connections_.try_emplace(connection);
  if (!added) return;
  entry->second.socket = socket;
  entry->second.deadline = std::chrono::steady_clock::now() + limits_.allowance;
  entry->second.budget = limits_.headerBytes;
  auto* writable = const_cast<SSL*>(connection);
  SSL_set_ex_data(writable, connectionIndex(), this);
  if (BIO* bio = SSL_get_rbio(connection)) {
    BIO_set_callback_arg(bio, reinterpret_cast<char*>(writable));
    BIO_set_callback_ex(bio, &ConnectionWatch::onRead);
  }
  // The new deadline may come before the time the timer thread is sleeping until.
  wake_.notify_one();
}

void ConnectionWatch::forget(const SSL* connection) {
  std::lock_guard lock(mutex_);
  connections_.erase(connection);
}

bool ConnectionWatch::mayRead(const SSL* connection) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  // The check precedes the read, so the last one may overshoot: with a budget of 8000 and 7999
  // received, one more read passes and the next is refused.
  return found == connections_.end() || found->second.received < found->second.budget;
}

void ConnectionWatch::received(const SSL* connection, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  if (found != connections_.end()) found->second.received += bytes;
}

void ConnectionWatch::headersRead(const SSL* connection) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  if (found != connections_.end()) {
    // The budget is a running total: 700 bytes received and 1000 allowed for the body give 1700.
    found->second.budget = found->second.received + limits_.bodyBytes;
  }
}

// Call it after headersRead, which would otherwise set the budget back to the ordinary body size.
// The extra time is added to the existing deadline, not to the present moment.
void ConnectionWatch::allowLargeBody(const SSL* connection, std::size_t bodyBytes,
                                     std::chrono::milliseconds extra) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  if (found != connections_.end()) {
    found->second.budget = found->second.received + bodyBytes;
    found->second.deadline += extra;
  }
}

void ConnectionWatch::requestArrived(const SSL* connection) {
  std::lock_guard lock(mutex_);
  const auto found = connections_.find(connection);
  // From here neither the deadline nor closeAll touches the connection; the byte budget still
  // holds.
  if (found != connections_.end()) found->second.waiting = false;
}

// Connections with a request in progress are left to finish, while new ones are shut down in
// started until reopen. Entries stay until their SSL object is freed.
void ConnectionWatch::closeAll() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  for (auto& [connection, watched] : connections_) {
    if (watched.waiting) ::shutdown(watched.socket, SHUT_RDWR);
    watched.waiting = false;
  }
}

void ConnectionWatch::reopen() {
  std::lock_guard lock(mutex_);
  closing_ = false;
}

void ConnectionWatch::run() {
  // The mutex is held through each pass, so forget has to wait and no socket can be closed and its
  // number reused in between.
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    auto next = now + std::chrono::seconds(1);
    for (auto& [connection, watched] : connections_) {
      if (!watched.waiting) continue;
      if (watched.deadline <= now) {
        // The thread serving it wakes to the end of its input and lets it go.
        ::shutdown(watched.socket, SHUT_RDWR);
        watched.waiting = false;
      } else {
        next = std::min(next, watched.deadline);
      }
    }
    wake_.wait_until(lock, next);
  }
}

}  // namespace Tessaria::StandIn
