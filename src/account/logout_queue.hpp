// Ends given-up sessions on the API server without making anyone wait: each token is kept in
// memory and in the secure store until a flush logs it out (POST to its logout address, HTTPS
// only, no redirect followed) or its expiry makes that pointless. Used on the UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/session_storage.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "platform/http.hpp"

namespace Tessaria {

class SessionLogoutQueue {
 public:
  SessionLogoutQueue(std::shared_ptr<HTTPTransport> transport,
                     std::unique_ptr<PendingSessionLogoutStorage> storage, TaskRunner& runner,
                     DetachedExecutor executor,
                     std::function<SessionTime()> now,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(12'000));

  // Keeps the entry (replacing one with its token) in memory and in the stored list.
  void enqueue(PendingSessionLogout entry);
  // Calls `done` on the UI thread with true when every pending logout is done: no entry is left
  // and no storage access failed. Callers during a running pass share it, and an entry enqueued
  // during the pass is sent by it. A queue that ends first drops `done` uncalled.
  void flush(std::function<void(bool completed)> done);

  bool persistenceUnavailable() const { return persistenceUnavailable_; }
  bool hasEntries() const { return !memoryEntries_.empty(); }
  std::uint64_t revision() const { return queueRevision_; }

  // The logout request of one entry: POST, the time limit (12 s), "Accept: application/json", the
  // token in "X-Session-Token", no body.
  static HTTPRequest logoutRequest(const PendingSessionLogout& entry,
                                   std::chrono::milliseconds timeout);
  // Whether the reply ends the session: 401, or 2xx with {"ok": true}.
  static bool isCompletedLogout(const HTTPResponse& response);

 private:
  // One pass over the entries: each one sent in turn, the next one once its reply is in. An entry
  // is sent once per pass; one enqueued again during the pass with another address or expiry is
  // a new entry and is sent again, since the first reply may belong to an address it replaced.
  struct Pass {
    std::map<std::string, PendingSessionLogout> tried;
    // No storage access of the pass failed.
    bool storageAvailable = true;
    std::vector<std::function<void(bool)>> waiters;
  };
  void sendNextEntry();
  void entryReplied(const std::string& token, DetachedOutcome<HTTPResponse> outcome);
  void passEnded();
  void mergeStoredEntries(bool& storageAvailable);
  void removeFromStorage(const std::string& token, bool& storageAvailable);

  std::shared_ptr<HTTPTransport> transport_;
  std::unique_ptr<PendingSessionLogoutStorage> storage_;
  TaskRunner& runner_;
  DetachedExecutor executor_;
  std::function<SessionTime()> now_;
  std::chrono::milliseconds timeout_;
  std::map<std::string, PendingSessionLogout> memoryEntries_;
  std::optional<Pass> pass_;
  std::uint64_t queueRevision_ = 0;
  bool persistenceUnavailable_ = false;
  // Expires with the queue: a logout reply that arrives later is dropped with its pass.
  Lifetime lifetime_;
};

}  // namespace Tessaria
