// tessaria-account-server: the local stand-in of the account API server (see README.md).
//   --port N              port on 127.0.0.1 (default 0: a free one)
//   --port-file FILE      writes the bound port there once the server listens
//   --database FILE       SQLite file of the accounts and the marketplace (default: in memory)
//   --data DIR            the marketplace's files (default: a temporary folder)
//   --admin EMAIL         the account of this address has the admin role (repeatable)
//   --seed N              fills a marketplace without models with N generated ones first
//   --certificates DIR    server.pem and server.key (default: the build tree's)
//   --google-client-id ID the OAuth client the Google stand-in knows
//   --test-endpoints      serves /test/outbox and /test/clock
//   --file-support-mail FROM --subject TEXT --message TEXT [--category NAME]
//                         files a support request into the database as if FROM had mailed it,
//                         prints its identifier and exits (3 when the sender is blocked)
// Prints "listening on https://127.0.0.1:PORT", then a line per request and per mail; stops on
// SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "account_server.hpp"

namespace {

constexpr const char* usageText =
    "usage: tessaria-account-server [--port N] [--port-file FILE] [--database FILE]"
    " [--data DIR] [--admin EMAIL] [--seed N] [--certificates DIR]"
    " [--google-client-id ID] [--test-endpoints]\n"
    "       tessaria-account-server --database FILE --file-support-mail FROM"
    " --subject TEXT --message TEXT [--category NAME]\n";

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "tessaria-account-server: " << problem << "\n" << usageText;
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using Tessaria::StandIn::AccountServer;
  using Tessaria::StandIn::AccountServerOptions;
  AccountServerOptions options;
  std::string certificates = TESSARIA_ACCOUNT_SERVER_CERTIFICATES;
  std::string portFile;
  int port = 0;
  int seed = 0;
  std::optional<std::string> mailFrom;
  std::string mailSubject;
  std::string mailMessage;
  std::string mailCategory = "technical";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) usage(argument + " needs a value");
      return argv[++i];
    };
    if (argument == "--help" || argument == "-h") {
      std::cout << usageText;
      return 0;
    }
    if (argument == "--port") {
      try {
        port = std::stoi(next());
      } catch (const std::exception&) {
        usage("--port needs a number");
      }
      if (port < 0 || port > 65535) usage("--port must lie between 0 and 65535");
    } else if (argument == "--port-file") {
      portFile = next();
    } else if (argument == "--data") {
      options.dataFolder = next();
    } else if (argument == "--admin") {
      options.adminEmails.push_back(next());
    } else if (argument == "--seed") {
      try {
        seed = std::stoi(next());
      } catch (const std::exception&) {
        usage("--seed needs a number");
      }
      if (seed < 0 || seed > 1000) usage("--seed must lie between 0 and 1000");
    } else if (argument == "--database") {
      options.databasePath = next();
    } else if (argument == "--certificates") {
      certificates = next();
    } else if (argument == "--google-client-id") {
      options.googleClientID = next();
    } else if (argument == "--file-support-mail") {
      mailFrom = next();
    } else if (argument == "--subject") {
      mailSubject = next();
    } else if (argument == "--message") {
      mailMessage = next();
    } else if (argument == "--category") {
      mailCategory = next();
    } else if (argument == "--test-endpoints") {
      options.testEndpoints = true;
    } else {
      usage("unknown argument " + argument);
    }
  }
  options.certificateFile = certificates + "/server.pem";
  options.keyFile = certificates + "/server.key";
  options.log = [](const std::string& line) { std::cout << line << std::endl; };

  if (mailFrom) {
    if (mailSubject.empty() || mailMessage.empty()) usage("a support mail needs --subject and --message");
    try {
      AccountServer server(options);
      const std::optional<std::string> filed =
          server.fileSupportMail(*mailFrom, mailSubject, mailMessage, mailCategory);
      if (!filed) {
        std::cerr << "tessaria-account-server: the sender is blocked\n";
        return 3;
      }
      std::cout << *filed << std::endl;
    } catch (const std::exception& error) {
      std::cerr << "tessaria-account-server: " << error.what() << "\n";
      return 1;
    }
    return 0;
  }

  // The server's threads inherit the blocked signals, so only sigwait below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    AccountServer server(options);
    if (seed > 0) server.seed(seed);
    const int bound = server.start(port);
    if (!portFile.empty()) {
      const auto partial = portFile + ".partial";
      std::ofstream(partial) << bound << "\n";
      std::rename(partial.c_str(), portFile.c_str());
    }
    int received = 0;
    sigwait(&signals, &received);
    std::cout << "stopping" << std::endl;
    server.stop();
  } catch (const std::exception& error) {
    std::cerr << "tessaria-account-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
