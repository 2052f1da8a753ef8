// The e-mail logins the sign-in screen offers to fill in: after a successful e-mail sign-in the
// address and password are kept in the secure store under each host of the service (the web
// site, its "www." host and the API server), and the saved-password button reads them back.
// Nothing of it is ever written to a plain file or a log.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "account/api_configuration.hpp"
#include "account/session_storage.hpp"

namespace Tessaria {

struct SavedLogin {
  std::string username;
  std::string password;
  bool operator==(const SavedLogin&) const = default;
};

// The hosts a login is kept for, in this order: the web site's host, the same with "www." (not
// for a numeric address), and the API server's host (each once, none that is empty).
std::vector<std::string> savedLoginHosts(const MarketplaceAPIConfiguration& configuration);

class SavedLoginStore {
 public:
  // `items` makes one secure item per host (the Secret Service under its own service name in
  // the program).
  SavedLoginStore(SessionItemFactory items, std::vector<std::string> hosts);

  // Keeps the login under every host, in order; nothing when either text is empty. A store that
  // refuses is passed over: the sign-in does not depend on it.
  void save(std::string_view email, std::string_view password);
  // The login kept for the first host that has a readable one; none otherwise.
  std::optional<SavedLogin> savedLogin() const;

 private:
  SessionItemFactory items_;
  std::vector<std::string> hosts_;
};

// The program's store: Secret Service items of the service "Tessaria Web Credentials".
SessionItemFactory savedLoginItems();

}  // namespace Tessaria
