// A burst of e-mail sign-ins against a running stand-in, each on a thread of its own and through
// the application's own HTTP client, as many programs signing in at once would send them. The
// load tool and the tests run it; it sends to the server's 127.0.0.1 address only and ends by
// itself (every request within the client's timeout).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "account_server.hpp"

namespace Tessaria::StandIn {

struct SignInLoad {
  std::size_t signIns = 1000;
  // The application's client gives up on an exchange after this.
  std::chrono::milliseconds clientTimeout{60'000};
  // The CA the client trusts.
  std::string authorityFile;
};

struct SignInLoadResult {
  std::size_t succeeded = 0;
  // Sign-ins that got no 200 within the client's timeout, and the first few reasons.
  std::size_t failed = 0;
  std::vector<std::string> failures;
  // Of every sign-in, from the start of the burst to its answer.
  std::chrono::milliseconds fastest{0};
  std::chrono::milliseconds median{0};
  std::chrono::milliseconds slowest{0};
  std::chrono::milliseconds total{0};
};

// Registers one account through the bot check and the mailed code (the server needs its test
// endpoints), then signs it in `load.signIns` times at once.
SignInLoadResult runSignInLoad(const AccountServer& server, const SignInLoad& load);

}  // namespace Tessaria::StandIn
