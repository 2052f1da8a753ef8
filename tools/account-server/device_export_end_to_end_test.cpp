// The device-model export against the stand-in: a withdrawal e-mail's export code resolves to
// the account that holds it, and the signed-out export writes that account's models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "library/device_model_export.hpp"
#include "library/library_index.hpp"
#include "library/library_test_support.hpp"
#include "platform/http.hpp"
#include "stand_in_test_support.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

using namespace StandIn;

namespace fs = std::filesystem;
namespace dx = DeviceModelExport;
using nlohmann::json;

json post(httplib::Client& client, const std::string& path, const json& body) {
  const auto reply = client.Post(path, body.dump(), "application/json");
  EXPECT_TRUE(reply && reply->status == 200) << path << " " << (reply ? reply->body : "");
  // A body that is not JSON parses to a discarded value instead of throwing, and no reply gives
  // null. Either way the caller goes on, since EXPECT only records the failure.
  return reply ? json::parse(reply->body, nullptr, false) : json();
}

// Registers and confirms an e-mail account through the stand-in's bot check and mailed code.
void registerAccount(const AccountServer& server, const std::string& email) {
  const auto page = ScriptedBrowser(standInAuthority())
                        .submit(server.apiBaseURL() + "/turnstile/email-registration?lang=en",
                                {{"action", "verify"}});
  // ASSERT leaves by a plain return, which is why this function returns void and gives back no
  // token.
  ASSERT_TRUE(page && page->location);
  // Only its length is used: the token is whatever follows the first 46 characters of the
  // redirect's location.
  const std::string prefix = "tessaria-turnstile://email-registration?token=";
  httplib::Client client = standInClient(server);
  const json challenge =
      post(client, "/api/auth/email/register",
           {{"ageConfirmed", true}, {"termsVersion", "terms-2026-12-08-2"}, {"email", email},
            {"password", "long enough"}, {"turnstileToken", page->location->substr(prefix.size())},
            {"supportsEmailVerification", true}, {"deviceID", "d"}, {"deviceName", "Test"}});
  // Comes second because it needs both the token from the register reply and the code that request
  // had mailed.
  post(client, "/api/auth/email/register/verify",
       {{"verificationToken", challenge["verificationToken"]},
        {"code", lastMailedCode(server, email)}, {"deviceID", "d"}, {"deviceName", "Test"}});
}

TEST(DeviceExportEndToEndTest, ASignedOutExportWithAValidCodeWritesThatAccountsModels) {
  const auto server = startTestServer();
  registerAccount(*server, "leaving@example.org");
  httplib::Client client = standInClient(*server);
  const json issued = post(client, "/test/withdrawal/export-code", {{"email", "leaving@example.org"}});
  const std::string code = issued["code"];
  const std::string ownerID = issued["ownerID"];

  CurlTransport transport(CurlTransport::Options{fs::path(standInAuthority())});
  const std::string web = server->rootURL();
  // A code pasted with whitespace around it, and below the whole link, must resolve to the same
  // owner as the bare code.
  EXPECT_EQ(dx::resolveOwner("\n" + code + " ", web, transport), ownerID);
  EXPECT_EQ(dx::resolveOwner(issued["link"].get<std::string>(), web, transport), ownerID);

  // The owner's library on this machine.
  const TestingSupport::ScratchFolder folder("device-export-stand-in");
  // makeZip gets only the support folder and the resolved owner, so this path must carry the
  // server's ownerID for the models to be found.
  const fs::path account = folder.path() / "support" / "TessariaLibrary" / "Accounts" / ("user-" + ownerID);
  fs::create_directories(account / "Downloads");
  SavedModelRecord record = TestingSupport::sampleRecord(1, account / "Downloads");
  record.title = "Leaving House";
  // The temporary stream closes at the end of the statement, so the archive is on disk before
  // makeZip reads it.
  std::ofstream(record.archivePath(), std::ios::binary) << TestingSupport::archiveBytes(2);
  LibraryIndex::writeIndex({account, account / "Downloads", account / "downloads.json"}, {record});
  fs::create_directories(folder.path() / "tmp");
  const dx::ExportedZip zip = dx::makeZip(dx::resolveOwner(code, web, transport),
                                          {folder.path() / "support"}, folder.path() / "tmp");
  std::ifstream in(zip.zipFile(), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  // Zip keeps entry names uncompressed, so a search of the raw bytes finds the path built from the
  // record's title.
  EXPECT_NE(bytes.find("Tessaria/1-Leaving House/Modell.txt"), std::string::npos);

  // An unknown code, and a code past its fifteen minutes.
  std::string unknown = code;
  // Changes the last character whatever it was: a final A becomes B, anything else becomes A.
  unknown.back() = unknown.back() == 'A' ? 'B' : 'A';
  // Gives nullopt when the code resolves, so an accepted code fails the comparison; exceptions of
  // other types leave the lambda and fail the test.
  const auto failureOf = [&](const std::string& text) -> std::optional<dx::Failure::Case> {
    try {
      dx::resolveOwner(text, web, transport);
    } catch (const dx::Failure& failure) {
      return failure.failureCase();
    }
    return std::nullopt;
  };
  EXPECT_EQ(failureOf(unknown), dx::Failure::Case::invalidCode);
  // 16 * 60 is 960 seconds, past the code's 900. This comes last because the moved clock ends the
  // valid code used above.
  post(client, "/test/clock", {{"advanceSeconds", 16 * 60}});
  EXPECT_EQ(failureOf(code), dx::Failure::Case::invalidCode);
}

}  // namespace
}  // namespace Tessaria
