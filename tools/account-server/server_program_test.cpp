// The program scripts/run starts: it tells its port through the port file, serves over HTTPS
// with the build tree's certificates, and stops on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of environ to the program; both posix_spawn calls hand it on so
// that the child gets the test's own environment.
extern char** environ;

namespace Tessaria {
namespace {

// Drives the real executable through one life: spawn, wait for the port, one page and one API
// call, SIGTERM, exit status.
TEST(AccountServerProgram, ServesOnThePortItWritesAndStopsOnTerminate) {
  const auto portFile = ::testing::TempDir() + "/account-server-port-" + std::to_string(getpid());
  // A file left by an earlier process with the same id would hand the loop below an old port at
  // once.
  std::remove(portFile.c_str());
  std::string program = TESSARIA_ACCOUNT_SERVER_PROGRAM;
  std::string portArgument = "--port-file";
  std::string quiet = "/dev/null";
  char* arguments[] = {program.data(), portArgument.data(), const_cast<char*>(portFile.c_str()),
                       nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is silenced; what the program writes to standard error still shows up
  // beside the test's.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, quiet.c_str(), O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 means started; it takes the path as given
  // and does not search PATH.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  int port = 0;
  // Waits at most 400 * 50 ms = 20 s of sleep. The file is opened anew each round, and a missing
  // or still empty one leaves port at 0.
  for (int attempt = 0; attempt < 400 && port == 0; ++attempt) {
    std::ifstream(portFile) >> port;
    if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(port, 0) << "no port file";
  httplib::Client client(std::string("https://127.0.0.1:").append(std::to_string(port)));
  const std::string authority = std::string(TESSARIA_ACCOUNT_SERVER_CERTIFICATES).append("/ca.pem");
  // The client has to trust the build tree's CA by name, or the handshake with the verification
  // below fails.
  client.set_ca_cert_path(authority);
  client.enable_server_certificate_verification(true);
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("not the real service"), std::string::npos);
  // The request carries no session token, so 401 shows that the API is answering and refuses it.
  const auto api = client.Post("/api/auth/logout", "", "application/json");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 401);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  // A program that SIGTERM kills outright has no exit code and fails WIFEXITED; it has to catch
  // the signal and return 0.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::remove(portFile.c_str());
}

struct Finished {
  // Exit codes run from 0 to 255, so -1 stands for "did not start" or "ended by a signal" and
  // matches no expected status.
  int status = -1;
  std::string output;
};

// Runs `program` to its end with these arguments: its exit status and what it printed.
Finished runToEnd(std::string program, std::vector<std::string> arguments) {
  // The pointers lead into the two by-value parameters, which stay alive and unchanged until the
  // child has ended; the closing null marks the end of the list.
  std::vector<char*> argv{program.data()};
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Calls in one process share this name, which works because each one waits for its child and
  // removes the file before it returns.
  const std::string outputFile =
      ::testing::TempDir() + "/account-server-output-" + std::to_string(getpid());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Error text is dropped, so `output` holds standard output alone; the empty output expected of
  // refused calls rests on this.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  // The file is read only after the child has ended, when its output is complete.
  waitpid(pid, &status, 0);
  Finished finished;
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outputFile);
  finished.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(outputFile.c_str());
  return finished;
}

int runProgram(std::vector<std::string> arguments) {
  return runToEnd(TESSARIA_ACCOUNT_SERVER_PROGRAM, std::move(arguments)).status;
}

// --help prints the usage and starts nothing; what the tools do not know they refuse before
// anything starts (the load tool would otherwise run its burst of sign-ins).
TEST(AccountServerProgram, ToolsPrintTheirUsageOnHelpAndRefuseWhatTheyDoNotKnow) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    // Also picks the check on the output: 0 expects the usage text, anything else expects nothing
    // on standard output.
    int status;
  };
  const std::vector<Case> cases = {
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--help"}, 0},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"-h"}, 0},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--sign-ins", "3", "--help"}, 0},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--fast"}, 2},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--sign-ins"}, 2},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--sign-ins", "5x"}, 2},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--sign-ins", "0"}, 2},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"--password-iterations", "-1"}, 2},
      {TESSARIA_ACCOUNT_SERVER_LOAD_PROGRAM, {"3"}, 2},
      {TESSARIA_ACCOUNT_SERVER_PROGRAM, {"--help"}, 0},
      {TESSARIA_ACCOUNT_SERVER_PROGRAM, {"--port", "1", "--fast"}, 2},
  };
  for (const Case& c : cases) {
    const Finished finished = runToEnd(c.program, c.arguments);
    const std::string call = std::string(c.program) + " " + ::testing::PrintToString(c.arguments);
    EXPECT_EQ(finished.status, c.status) << call;
    if (c.status == 0) {
      EXPECT_TRUE(finished.output.starts_with("usage: ")) << call << ": " << finished.output;
    } else {
      EXPECT_EQ(finished.output, "") << call;
    }
  }
}

TEST(AccountServerProgram, FilesAMailedSupportRequestIntoItsDatabase) {
  const auto database = ::testing::TempDir() + "/support-mail-" + std::to_string(getpid()) + ".sqlite";
  std::remove(database.c_str());
  // Each call is a process of its own, and they share only the database file.
  const auto file = [&](const char* from) {
    return runProgram({"--database", database, "--file-support-mail", from, "--subject", "Help",
                       "--message", "The preview stays empty."});
  };
  EXPECT_EQ(file("someone@example.org"), 0);
  // An address that is refused gives 1; a call with arguments left out, as below, gives 2 like the
  // unknown options above.
  EXPECT_EQ(file("not an address"), 1);
  EXPECT_EQ(runProgram({"--database", database, "--file-support-mail", "a@example.org"}), 2)
      << "a mail needs its subject and text";
  std::remove(database.c_str());
}

}  // namespace
}  // namespace Tessaria
