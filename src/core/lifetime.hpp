// The life of an object that starts background work and finishes it on its own thread (a view,
// a view model, a store on the UI thread). The object owns a Lifetime; each continuation it
// hands out carries a LifetimeToken and, on the object's thread, checks it before it runs: a
// continuation that arrives after the object has ended (or is ending) its life is dropped unrun,
// so nothing of a dead object is touched.
//
// The token is no lock: the owner ends its life on the thread its continuations run on (its
// executor), so a continuation that found the owner alive runs to its end before the owner can
// go. The owner's destructor ends the life first, before any member goes.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace Tessaria {

class Lifetime;

// A continuation's view of its owner's life; copied freely, across threads.
class LifetimeToken {
 public:
  // A token of no life: ended from the start.
  LifetimeToken() = default;

  // Whether the owner has ended its life (or was destroyed).
  bool ended() const noexcept {
    const std::shared_ptr<const std::atomic<bool>> alive = alive_.lock();
    return !alive || !alive->load(std::memory_order_acquire);
  }

  // `function` behind this token: called, it forwards its arguments to `function` while the
  // owner lives and does nothing once it has ended. For callbacks of the owner that return
  // nothing.
  template <class Function>
  auto guard(Function function) const {
    return [life = *this, function = std::move(function)](auto&&... arguments) mutable {
      if (life.ended()) return;
      function(std::forward<decltype(arguments)>(arguments)...);
    };
  }

 private:
  friend class Lifetime;
  explicit LifetimeToken(std::weak_ptr<const std::atomic<bool>> alive) : alive_(std::move(alive)) {}
  std::weak_ptr<const std::atomic<bool>> alive_;
};

// The owner's side: lives in the owner as a member, ends with it at the latest.
class Lifetime {
 public:
  Lifetime() = default;
  ~Lifetime() { end(); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // From now on every token of this life is ended. Idempotent.
  void end() noexcept { alive_->store(false, std::memory_order_release); }
  bool ended() const noexcept { return !alive_->load(std::memory_order_acquire); }

  LifetimeToken token() const { return LifetimeToken(alive_); }
  // The owner's callback `function`, dropped once the life has ended (LifetimeToken::guard).
  template <class Function>
  auto guard(Function function) const {
    return token().guard(std::move(function));
  }

 private:
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace Tessaria
