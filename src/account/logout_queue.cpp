/*
 * Keeps logout entries in a map and in the stored list, and sends them one at a time. A flush
 * opens a pass, or joins the one that is running. Within a pass control goes round: sendNextEntry
 * picks an untried entry and sends it on the pool, entryReplied comes back on the executor,
 * forgets the entry if the server ended the session, and calls sendNextEntry again. When nothing
 * untried is left, passEnded answers the waiters. The steps between flush and passEnded read
 * `pass_` unchecked, so it must stay set until passEnded clears it.
 */
#include "account/logout_queue.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/json_depth.hpp"
#include "platform/log.hpp"

namespace Tessaria {

namespace {

constexpr std::size_t maxLogoutReplyBytes = 64u << 10;

}  // namespace

SessionLogoutQueue::SessionLogoutQueue(std::shared_ptr<HTTPTransport> transport,
                                       std::unique_ptr<PendingSessionLogoutStorage> storage,
                                       TaskRunner& runner, DetachedExecutor executor,
                                       std::function<SessionTime()> now,
                                       std::chrono::milliseconds timeout)
    : transport_(std::move(transport)),
      storage_(std::move(storage)),
      runner_(runner),
      executor_(std::move(executor)),
      now_(std::move(now)),
      timeout_(timeout) {}

void SessionLogoutQueue::enqueue(PendingSessionLogout entry) {
  ++queueRevision_;
  // Memory comes first, so an entry whose storing fails below can still be sent by a flush.
  memoryEntries_.insert_or_assign(entry.token, entry);
  std::vector<PendingSessionLogout> stored;
  try {
    stored = storage_->load();
  } catch (...) {
    // Ends here without saving: a save now would replace the stored list without knowing what it
    // held.
    persistenceUnavailable_ = true;
    return;
  }
  const SessionTime now = now_();
  // Dropping the old entry of the same token keeps one stored entry per token. The new entry's own
  // expiry is not looked at here; the pass does that before sending.
  std::erase_if(stored, [&](const PendingSessionLogout& old) {
    return old.expiresAt <= now || old.token == entry.token;
  });
  stored.push_back(std::move(entry));
  try {
    storage_->save(stored);
    persistenceUnavailable_ = false;
  } catch (...) {
    persistenceUnavailable_ = true;
  }
}

void SessionLogoutQueue::flush(std::function<void(bool)> done) {
  if (pass_) {
    pass_->waiters.push_back(std::move(done));
    return;
  }
  // Must be set before sendNextEntry, which reads it. With nothing to send, the pass also ends
  // inside that call, so `done` can run before flush returns.
  pass_.emplace(Pass{});
  pass_->waiters.push_back(std::move(done));
  sendNextEntry();
}

void SessionLogoutQueue::mergeStoredEntries(bool& storageAvailable) {
  try {
    for (PendingSessionLogout& entry : storage_->load()) {
      std::string token = entry.token;
      memoryEntries_.insert_or_assign(std::move(token), std::move(entry));
    }
  } catch (...) {
    persistenceUnavailable_ = true;
    storageAvailable = false;
  }
}

// Reads the list afresh and writes it back without this token and without expired entries. A
// failure is noted twice: the queue's flag is cleared by the next save that works, while the
// pass's flag stays false to its end and makes its answer false.
void SessionLogoutQueue::removeFromStorage(const std::string& token, bool& storageAvailable) {
  try {
    std::vector<PendingSessionLogout> stored = storage_->load();
    const SessionTime now = now_();
    std::erase_if(stored, [&](const PendingSessionLogout& entry) {
      return entry.token == token || entry.expiresAt <= now;
    });
    storage_->save(stored);
    persistenceUnavailable_ = false;
  } catch (...) {
    persistenceUnavailable_ = true;
    storageAvailable = false;
  }
}

void SessionLogoutQueue::sendNextEntry() {
  while (true) {
    mergeStoredEntries(pass_->storageAvailable);
    // An entry counts as tried only if its content is unchanged. Token "a" tried for /refused and
    // then queued for /done differs from its record in `tried`, so it is picked again.
    const auto next = std::find_if(memoryEntries_.begin(), memoryEntries_.end(), [&](const auto& item) {
      const auto tried = pass_->tried.find(item.first);
      return tried == pass_->tried.end() || tried->second != item.second;
    });
    if (next == memoryEntries_.end()) {
      passEnded();
      return;
    }
    // A copy, because the erase below destroys the map's element while the token is still needed.
    const PendingSessionLogout entry = next->second;
    // Recorded before the expiry and address checks, so an entry skipped by `continue` is not
    // picked again and the loop comes to an end.
    pass_->tried.insert_or_assign(entry.token, entry);
    if (entry.expiresAt <= now_()) {
      memoryEntries_.erase(entry.token);
      removeFromStorage(entry.token, pass_->storageAvailable);
      continue;
    }
    // The token goes to an HTTPS address only, compared exactly; the entry stays queued.
    if (!entry.url.starts_with("https://")) continue;
    // Captures the transport and the finished request but not the queue, since this runs on the
    // pool and may outlast the queue.
    auto sending = [transport = transport_, request = logoutRequest(entry, timeout_)] {
      return transport->send(request);
    };
    runDetached(runner_, std::move(sending), std::stop_token())
        .then(
            [this, token = entry.token](DetachedOutcome<HTTPResponse> outcome) {
              entryReplied(token, std::move(outcome));
            },
            executor_, lifetime_.token());
    return;
  }
}

void SessionLogoutQueue::entryReplied(const std::string& token,
                                      DetachedOutcome<HTTPResponse> outcome) {
  bool loggedOut = false;
  try {
    // get() rethrows what the send threw, so a failed request leaves `loggedOut` false and the
    // entry queued.
    loggedOut = isCompletedLogout(std::move(outcome).get());
  } catch (const HTTPError& error) {
    logMessage(LogLevel::info, "A server logout did not get through: " + error.detail());
  } catch (...) {
  }
  // A refused entry stays queued. A logged-out token is done whichever address it was queued for
  // meanwhile.
  if (loggedOut) {
    memoryEntries_.erase(token);
    removeFromStorage(token, pass_->storageAvailable);
  }
  sendNextEntry();
}

void SessionLogoutQueue::passEnded() {
  // The pass is over before anyone hears of it: a waiter that flushes again starts a new one.
  Pass ended = std::move(*pass_);
  // A flush called by a waiter below fills a new pass, so the list being walked does not change.
  pass_.reset();
  // Every entry has been tried by now, so one still queued was refused or not sendable.
  const bool completed = ended.storageAvailable && memoryEntries_.empty();
  for (const std::function<void(bool)>& waiter : ended.waiters) {
    if (waiter) waiter(completed);
  }
}

HTTPRequest SessionLogoutQueue::logoutRequest(const PendingSessionLogout& entry,
                                              std::chrono::milliseconds timeout) {
  HTTPRequest request;
  request.method = "POST";
  request.url = entry.url;
  request.timeout = timeout;
  request.maxResponseBytes = maxLogoutReplyBytes;
  request.headers = {{"Accept", "application/json"}, {"X-Session-Token", entry.token}};
  return request;
}

// A 401 counts as done because the server no longer accepts the token. A 2xx needs a JSON object
// whose "ok" is the boolean true: the string "true" does not count, and an empty body fails to
// parse and gives false.
bool SessionLogoutQueue::isCompletedLogout(const HTTPResponse& response) {
  if (response.status == 401) return true;
  if (response.status < 200 || response.status > 299) return false;
  try {
    const nlohmann::json body = parseJSONWithinDepth(response.body, 8);
    const auto ok = body.find("ok");
    return body.is_object() && ok != body.end() && ok->is_boolean() && ok->get<bool>();
  } catch (...) {
    return false;
  }
}

}  // namespace Tessaria
