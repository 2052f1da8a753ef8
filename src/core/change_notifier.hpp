// The observation of a store by its views: callbacks run, in the order they were added, after
// every completed change. Used on the UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace Tessaria {

class ChangeNotifier {
 public:
  using Token = std::size_t;

  // The callback runs after each change until it is removed with the returned token.
  Token observe(std::function<void()> callback) {
    observers_.emplace_back(++lastToken_, std::move(callback));
    return lastToken_;
  }

  void remove(Token token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
  }

  void notify() const {
    // A callback may add or remove observers; it sees the list as it was when notify began.
    const auto observers = observers_;
    for (const auto& [token, callback] : observers) callback();
  }

 private:
  std::vector<std::pair<Token, std::function<void()>>> observers_;
  Token lastToken_ = 0;
};

}  // namespace Tessaria
