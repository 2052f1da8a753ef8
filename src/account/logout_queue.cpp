#include "account/logout_queue.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/json_depth.hpp"
#include "platform/log.hpp"

namespace Tessaria {

namespace {

constexpr std::size_t maxLogoutReplyBytes = 64u << 10;

}  // namespace

SessionLogoutQueue::SessionLogoutQueue(std::shared_ptr<HTTPTransport> transport,
                                       std::unique_ptr<PendingSessionLogoutStorage> storage,
                                       TaskRunner& runner, UIExecutor executor,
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
  memoryEntries_.insert_or_assign(entry.token, entry);
  std::vector<PendingSessionLogout> stored;
  try {
    stored = storage_->load();
  } catch (...) {
    persistenceUnavailable_ = true;
    return;
  }
  const SessionTime now = now_();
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

Async<bool> SessionLogoutQueue::flush() {
  while (true) {
    if (!flushOperation_) flushOperation_.emplace(Operation{++nextOperationID_, runPass()});
    const Operation operation = *flushOperation_;
    const FlushResult result = co_await operation.task;
    if (flushOperation_ && flushOperation_->id == operation.id) flushOperation_.reset();
    if (result.revision == queueRevision_) co_return result.completed;
  }
}

void SessionLogoutQueue::mergeStoredEntries(bool& completed) {
  try {
    for (PendingSessionLogout& entry : storage_->load()) {
      std::string token = entry.token;
      memoryEntries_.insert_or_assign(std::move(token), std::move(entry));
    }
  } catch (...) {
    persistenceUnavailable_ = true;
    completed = false;
  }
}

void SessionLogoutQueue::removeFromStorage(const std::string& token, bool& completed) {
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
    completed = false;
  }
}

Async<SessionLogoutQueue::FlushResult> SessionLogoutQueue::runPass() {
  std::set<std::string> tried;
  bool completed = true;
  while (true) {
    mergeStoredEntries(completed);
    const auto next = std::find_if(memoryEntries_.begin(), memoryEntries_.end(),
                                   [&](const auto& item) { return !tried.contains(item.first); });
    if (next == memoryEntries_.end()) co_return FlushResult{completed, queueRevision_};
    const PendingSessionLogout entry = next->second;
    tried.insert(entry.token);
    if (entry.expiresAt <= now_()) {
      memoryEntries_.erase(entry.token);
      removeFromStorage(entry.token, completed);
      continue;
    }
    if (co_await send(entry)) {
      memoryEntries_.erase(entry.token);
      removeFromStorage(entry.token, completed);
    } else {
      completed = false;
    }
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

Async<bool> SessionLogoutQueue::send(PendingSessionLogout entry) {
  // The token goes to an HTTPS address only, compared exactly.
  if (!entry.url.starts_with("https://")) co_return false;
  HTTPRequest request = logoutRequest(entry, timeout_);
  try {
    const HTTPResponse response =
        co_await sendOffUIThread(runner_, executor_, lifetime_.token(), transport_, std::move(request));
    co_return isCompletedLogout(response);
  } catch (const HTTPError& error) {
    logMessage(LogLevel::info, "A server logout did not get through: " + error.detail());
    co_return false;
  } catch (...) {
    co_return false;
  }
}

}  // namespace Tessaria
