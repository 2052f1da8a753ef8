// tessaria-account-server-load: a stand-in on a free port of 127.0.0.1, at the server's own
// password cost, signs one account in N times at once through the application's HTTP client and
// prints how long the sign-ins took. The exit status is 1 when any got no answer within the
// client's timeout.
//   --sign-ins N              how many at once (default 1000)
//   --password-iterations N   the cost of the account's hash (default: the server's)
#include <cstdlib>
#include <iostream>
#include <string>

#include "account_server.hpp"
#include "sign_in_load.hpp"

int main(int argc, char** argv) {
  using namespace tessaria::accountserver;
  const std::string certificates = TESSARIA_ACCOUNT_SERVER_CERTIFICATES;
  AccountServerOptions options;
  options.certificateFile = certificates + "/server.pem";
  options.keyFile = certificates + "/server.key";
  options.testEndpoints = true;
  SignInLoad load{.authorityFile = certificates + "/ca.pem"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string argument = argv[i];
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (argument == "--sign-ins" && value > 0 && value <= 10'000) {
      load.signIns = static_cast<size_t>(value);
    } else if (argument == "--password-iterations" && value > 0 && value <= 10'000'000) {
      options.passwordIterations = static_cast<int>(value);
    } else {
      std::cerr << "usage: tessaria-account-server-load [--sign-ins N] [--password-iterations N]\n";
      return 2;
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
