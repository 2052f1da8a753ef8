#include "app/marketplace_link_opener.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_http_client.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

namespace {

// The server knows no model of that id: the next reading may name it.
bool isUnknownModel(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const MarketplaceHTTPClient::ClientError& error) {
    return error.httpStatus() == 404;
  } catch (...) {
    return false;
  }
}

}  // namespace

MarketplaceLinkOpener::MarketplaceLinkOpener(Services services) : services_(std::move(services)) {}

void MarketplaceLinkOpener::open(std::vector<std::string> readings) {
  if (readings.empty()) return;
  readings_ = std::move(readings);
  otherSite_.clear();
  ++generation_;
  lookingUp_ = false;
  sessionChanged();
}

void MarketplaceLinkOpener::openOtherSite(std::string host) {
  if (host.empty()) return;
  readings_.clear();
  otherSite_ = std::move(host);
  ++generation_;
  lookingUp_ = false;
  sessionChanged();
}

void MarketplaceLinkOpener::sessionChanged() {
  if (lookingUp_ || !services_.session.currentUser()) return;
  if (!otherSite_.empty()) {
    lookingUp_ = true;
    // Said where a link of this marketplace would open: after the reactions to the sign-in.
    services_.later(lifetime_.guard([this, generation = generation_] {
      if (generation != generation_) return;
      const std::string host = std::move(otherSite_);
      finish();
      if (services_.otherSite) services_.otherSite(host);
    }));
    return;
  }
  if (readings_.empty()) return;
  lookingUp_ = true;
  // The reactions to the sign-in (the listing's new session among them) come first: an answer
  // for the listing before them would be dropped.
  services_.later(lifetime_.guard([this, generation = generation_] { lookUp(0, generation); }));
}

void MarketplaceLinkOpener::lookUp(std::size_t index, std::uint64_t generation) {
  if (generation != generation_) return;
  const auto& user = services_.session.currentUser();
  if (!user) {
    // Signed out meanwhile: the link waits for the next sign-in.
    lookingUp_ = false;
    return;
  }
  services_.store.fetchModel(
      readings_[index], user->sessionToken, false,
      lifetime_.guard([this, index, generation, token = user->sessionToken](
                          std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (generation != generation_) return;
        if (auto* model = std::get_if<MarketplaceModel>(&result)) {
          const std::string id = model->id;
          finish();
          if (services_.open) services_.open(id);
          return;
        }
        const std::exception_ptr failure = std::get<std::exception_ptr>(result);
        const auto& now = services_.session.currentUser();
        if (!now || now->sessionToken != token || isCancellation(failure)) {
          // Another session since it was asked: asked again for the session of now.
          lookingUp_ = false;
          sessionChanged();
          return;
        }
        if (isUnknownModel(failure) && index + 1 < readings_.size()) {
          lookUp(index + 1, generation);
          return;
        }
        finish();
        if (services_.notFound) services_.notFound();
      }));
}

void MarketplaceLinkOpener::finish() {
  readings_.clear();
  otherSite_.clear();
  lookingUp_ = false;
}

}  // namespace Tessaria
