// The marketplace links the window is given (the program's arguments, the desktop's "open with"):
// the model a link names is looked up once someone is signed in, so a link given before the
// sign-in opens after it. The readings of the link's slug are asked for in their order until the
// server knows one (an id written with plain hyphens, "watchtower-3-seed-003", is "003" first,
// then "seed-003"); the model found opens, and a link whose readings the server knows none of,
// or whose look-up fails, is reported; so is a link to another marketplace. A newer link takes
// the place of one still waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/lifetime.hpp"

namespace Tessaria {

class MarketplaceStore;
class UserSessionStore;

class MarketplaceLinkOpener {
 public:
  struct Services {
    MarketplaceStore& store;
    UserSessionStore& session;
    // Opens the found model (its id as the server spells it).
    std::function<void(const std::string& modelID)> open;
    // The link names no model the server knows, or its look-up failed.
    std::function<void()> notFound;
    // The link names a model of another marketplace, at the host given.
    std::function<void(const std::string& host)> otherSite;
    // Runs `action` once the current event has been handled (after every reaction to a sign-in).
    std::function<void(std::function<void()> action)> later;
  };

  explicit MarketplaceLinkOpener(Services services);

  // Looks up the model of `readings` (the ids a link may name, most likely first) now when
  // someone is signed in, else after the sign-in. No readings: nothing happens.
  void open(std::vector<std::string> readings);
  // A link to a model of another marketplace (at `host`): said so once someone is signed in,
  // where a link of this one would open.
  void openOtherSite(std::string host);
  // After every change of the session: a link waiting for a sign-in is looked up.
  void sessionChanged();
  // A link is waiting for a sign-in or being looked up.
  bool isBusy() const { return !readings_.empty() || !otherSite_.empty(); }

 private:
  void lookUp(std::size_t index, std::uint64_t generation);
  void finish();

  Services services_;
  std::vector<std::string> readings_;
  std::string otherSite_;
  bool lookingUp_ = false;
  // Each link given; an answer for an older one is dropped.
  std::uint64_t generation_ = 0;
  Lifetime lifetime_;
};

}  // namespace Tessaria
