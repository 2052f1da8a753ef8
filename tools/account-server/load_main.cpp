// tessaria-account-server-load: a stand-in on a free port of 127.0.0.1, at the server's own
// password cost, signs one account in N times at once through the application's HTTP client and
// prints how long the sign-ins took. The exit status is 1 when any got no answer within the
// client's timeout.
//   --sign-ins N              how many at once (default 1000)
//   --password-iterations N   the cost of the account's hash (default: the server's)
// --help prints the usage and does nothing else; an unknown or malformed argument is refused
// (exit status 2) before anything starts.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "account_server.hpp"
#include "sign_in_load.hpp"

namespace {

constexpr const char* usageText =
    "usage: tessaria-account-server-load [--sign-ins N] [--password-iterations N]\n"
    "  --sign-ins N              how many sign-ins at once, 1 to 10000 (default 1000)\n"
    "  --password-iterations N   the cost of the account's hash, 1 to 10000000 (default: the\n"
    "                            server's)\n";

// Tells what was wrong, then the usage; the exit status of a refused command line.
int refuse(const std::string& problem) {
  std::cerr << "tessaria-account-server-load: " << problem << "\n" << usageText;
  return 2;
}

// The whole text as a number within [1, most]; none for anything else.
std::optional<long> wholeNumber(const char* text, long most) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > most) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Tessaria::StandIn;
  const std::string certificates = TESSARIA_ACCOUNT_SERVER_CERTIFICATES;
  AccountServerOptions options;
  options.certificateFile = certificates + "/server.pem";
  options.keyFile = certificates + "/server.key";
  options.testEndpoints = true;
  SignInLoad load{.authorityFile = certificates + "/ca.pem"};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << usageText;
      return 0;
    }
    if (argument != "--sign-ins" && argument != "--password-iterations") {
      return refuse("unknown argument " + argument);
    }
    if (i + 1 >= argc) return refuse(argument + " needs a value");
    const bool signIns = argument == "--sign-ins";
    const auto value = wholeNumber(argv[++i], signIns ? 10'000 : 10'000'000);
    if (!value) {
      return refuse(argument + (signIns ? " takes a whole number from 1 to 10000"
                                        : " takes a whole number from 1 to 10000000"));
    }
    if (signIns) {
      load.signIns = static_cast<size_t>(*value);
    } else {
      options.passwordIterations = static_cast<int>(*value);
    }
  }
  try {
    AccountServer server(options);
    server.start();
    const auto result = runSignInLoad(server, load);
    server.stop();
    std::cout << load.signIns << " sign-ins at once, " << options.passwordIterations
              << " PBKDF2 rounds: " << result.succeeded << " answered, " << result.failed
              << " failed; first " << result.fastest.count() << " ms, median "
              << result.median.count() << " ms, last " << result.slowest.count() << " ms (client timeout "
              << load.clientTimeout.count() << " ms)\n";
    for (const auto& failure : result.failures) std::cout << "  failure: " << failure << "\n";
    return result.failed == 0 && result.slowest < load.clientTimeout ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "tessaria-account-server-load: " << error.what() << "\n";
    return 1;
  }
}
