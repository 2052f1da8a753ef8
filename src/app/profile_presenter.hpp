// Shows a publisher profile over the whole window for the screen that owns it: the screen keeps
// the profile it wants shown (none for no profile), the presenter puts its page into the router
// and takes away only the page it placed itself, also when the screen goes.
#pragma once

#include <optional>
#include <string>

#include "app/app_router.hpp"

namespace Tessaria {

class ProfilePresenter {
 public:
  // The router must outlive the presenter.
  explicit ProfilePresenter(AppRouter& router) : router_(router) {}
  // The screen left: its page goes with it.
  ~ProfilePresenter() { disappeared(); }
  ProfilePresenter(const ProfilePresenter&) = delete;
  ProfilePresenter& operator=(const ProfilePresenter&) = delete;

  const std::optional<std::string>& item() const { return item_; }
  bool isPresenting() const { return presenting_; }

  // The profile to show (by its user id): another one replaces the page at once; none removes
  // this presenter's page and leaves another presenter's alone.
  void setItem(std::optional<std::string> profileID);
  // The page's back and close.
  void dismiss() { setItem(std::nullopt); }
  void disappeared();
  // The router lost this presenter's page to someone else (the shell clears the pages on a change
  // of user): the item goes too, and the router is left as it is.
  void followRouter();

 private:
  AppRouter& router_;
  std::optional<std::string> item_;
  bool presenting_ = false;
};

}  // namespace Tessaria
