// The saved e-mail logins: whatever the secure items hold, the store offers a login whose address
// and password are not empty, or none, and a login saved again reads back as it was.
//
// The input is sections (fuzz_sections.hpp): one per host, its header the host, its content the
// item's bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "account/saved_logins.hpp"
#include "account/session_storage.hpp"
#include "fuzz_check.hpp"
#include "fuzz_sections.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const std::vector<std::string> hosts = {"tessaria.app", "www.tessaria.app", "api.tessaria.app"};
  MemorySecretStore items;
  for (const Fuzz::Section& section : Fuzz::sections(Fuzz::text(data, size), 6)) {
    items.setContents(section.header, std::string(section.content));
  }
  SavedLoginStore store(items.factory(), hosts);
  const std::optional<SavedLogin> login = store.savedLogin();
  if (!login) return 0;
  Fuzz::require(!login->username.empty() && !login->password.empty(),
                "an offered login has an address and a password");
  MemorySecretStore fresh;
  SavedLoginStore again(fresh.factory(), hosts);
  again.save(login->username, login->password);
  Fuzz::require(again.savedLogin() == login, "a saved login reads back as it was");
  return 0;
}
