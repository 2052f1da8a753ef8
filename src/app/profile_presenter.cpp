/*
 * Keeps the wanted profile and the router's overlay in step, with `presenting_` marking the page
 * there as this presenter's own.
 */
#include "app/profile_presenter.hpp"

#include <utility>

namespace Tessaria {

void ProfilePresenter::setItem(std::optional<std::string> profileID) {
  if (profileID == item_) return;
  item_ = std::move(profileID);
  if (item_) {
    presenting_ = true;
    router_.setPublisherProfileOverlay(item_);
  } else {
    disappeared();
  }
}

void ProfilePresenter::disappeared() {
  if (!presenting_) return;
  // Cleared before the router is called, so a nested call returns at once.
  presenting_ = false;
  router_.setPublisherProfileOverlay(std::nullopt);
}

void ProfilePresenter::followRouter() {
  if (!presenting_ || router_.publisherProfileOverlay() == item_) return;
  presenting_ = false;
  item_.reset();
}

}  // namespace Tessaria
