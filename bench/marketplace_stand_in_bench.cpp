// One catalogue page end to end: the marketplace client asks the local stand-in, seeded with
// generated models, for the first popular page of 21 over HTTPS and reads its JSON, as the home
// screen's first load does. Each iteration is a fresh TLS connection, as the stand-in serves one
// request per connection.
#include <benchmark/benchmark.h>

#include <memory>

#include "account_server.hpp"
#include "marketplace/client/marketplace_http_client.hpp"

namespace {

using Tessaria::MarketplaceHTTPClient;
using Tessaria::StandIn::AccountServer;
using Tessaria::StandIn::AccountServerOptions;

void BM_MarketplaceListingPage(benchmark::State& state) {
  const std::string certificates = TESSARIA_ACCOUNT_SERVER_CERTIFICATES;
  AccountServerOptions options;
  options.certificateFile = certificates + "/server.pem";
  options.keyFile = certificates + "/server.key";
  AccountServer server(options);
  server.seed(40);
  server.start();
  Tessaria::MarketplaceAPIConfiguration configuration;
  configuration.baseURL = server.apiBaseURL();
  MarketplaceHTTPClient client(configuration,
                               std::make_shared<Tessaria::CurlTransport>(Tessaria::CurlTransport::Options{
                                   .extraCAFile = certificates + "/ca.pem"}));
  const MarketplaceHTTPClient::QueryItems query{{"offset", "0"}, {"limit", "21"}, {"sort", "popular"}};
  for (auto _ : state) {
    const auto page = client.fetchJSON("models", "GET", query, std::nullopt);
    if (page["items"].size() != 21) state.SkipWithError("the page is not whole");
    benchmark::DoNotOptimize(page);
  }
  server.stop();
}
BENCHMARK(BM_MarketplaceListingPage)->Unit(benchmark::kMillisecond);

}  // namespace
