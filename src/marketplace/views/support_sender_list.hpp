// The state of the administrators' sender blocks without Qt: the list of addresses with their
// block decision, paged by the server's cursor and searched by the server; which load's answer
// may still be shown; when a block or an unblock may be sent; and the texts of a row's audit
// line. A screen starts each load and decision here and hands the answer back with its ticket.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marketplace/client/marketplace_support_records.hpp"

namespace Tessaria {

class SupportSenderList {
 public:
  static constexpr int searchDebounceMilliseconds = 250;
  static constexpr std::size_t maxReasonCharacters = 1000;
  static constexpr std::size_t minBlockReasonCharacters = 3;

  struct Ticket {
    std::string query;
    std::optional<std::string> cursor;
    bool append = false;
    std::uint64_t id = 0;
  };

  // A first page always starts (it supersedes any load); a next page only while no load runs.
  std::optional<Ticket> beginLoad(bool append, std::string_view query);
  // `query` is the search text when the answer arrives: an answer for another text, or of a
  // superseded load, is dropped. A next page adds only the addresses not listed yet.
  void applyPage(const Ticket& ticket, std::string_view query, MarketplaceSupportSenderPage page);
  // A cancelled load (CancellationError) says nothing; the list and paging stay in every case.
  void applyFailure(const Ticket& ticket, std::string_view query, std::exception_ptr failure,
                    std::string_view languageCode);

  // A block needs an address and a reason of 3 to 1,000 characters (trimmed for the lower
  // bound); an unblock an address the list shows blocked and a note of at most 1,000: there is
  // nothing to lift for an address without a block in force. Nothing while a decision is sent.
  bool canBlock(std::string_view email, std::string_view reason) const;
  bool canUnblock(std::string_view email, std::string_view reason) const;
  // The address (trimmed, letter case aside, as the server keeps it) has an entry among the
  // addresses listed whose block is in force (SupportSenders::blocksSender).
  bool isListedAsBlocked(std::string_view email) const;
  // A decision starts: the messages clear. Its end: the success text, or the failure's.
  void beginDecision();
  void decisionSaved(bool blocked, std::string_view languageCode);
  void decisionFailed(std::exception_ptr failure, std::string_view languageCode);
  // An answer for an account that left: the decision ends without a message.
  void decisionDropped() { saving_ = false; }
  // Picking a row clears the success text.
  void clearSuccess() { success_.reset(); }

  const std::vector<MarketplaceSupportSender>& items() const { return items_; }
  bool hasMore() const { return hasMore_; }
  bool isLoading() const { return loading_; }
  bool isSaving() const { return saving_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& success() const { return success_; }
  const std::optional<std::string>& cursor() const { return cursor_; }

 private:
  bool current(const Ticket& ticket, std::string_view query) const;

  std::vector<MarketplaceSupportSender> items_;
  std::optional<std::string> cursor_;
  std::optional<std::string> error_;
  std::optional<std::string> success_;
  std::uint64_t loadID_ = 0;
  bool hasMore_ = false;
  bool loading_ = false;
  bool saving_ = false;
};

namespace SupportSenders {

// Whether the entry stops the address: a blocked one, unless it is an old automatic entry of
// the source "legacy", which is inactive (the server lets such an address through). The row's
// state, its note and the unblock button all go by this.
bool blocksSender(const MarketplaceSupportSender& sender);

// "Last decision: who · when": the administrator's id or "—", and the decision time in the
// locale's short form when it is an ISO 8601 date-time with fractional seconds, else the stored
// text.
std::string auditLine(const MarketplaceSupportSender& sender, std::string_view languageCode);

}  // namespace SupportSenders

}  // namespace Tessaria
