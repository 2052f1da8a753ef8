/*
 * Runs the loads and decisions of a searchable sender list. beginLoad() numbers each load, and its
 * answer changes the list only if that number is still the newest and the search text is the same.
 * Decisions run beside the loads under a flag of their own, but share the error text with them.
 * Which entries count as blocked is settled in blocksSender(), on which the unblock check relies.
 */
#include "marketplace/views/support_sender_list.hpp"

#include "core/ascii.hpp"
#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {

std::optional<SupportSenderList::Ticket> SupportSenderList::beginLoad(bool append, std::string_view query) {
  // Only a next page waits its turn. A first page takes a new number instead, which makes the
  // running load's answer stale.
  if (append && loading_) return std::nullopt;
  loading_ = true;
  return Ticket{std::string(query), append ? cursor_ : std::nullopt, append, ++loadID_};
}

bool SupportSenderList::current(const Ticket& ticket, std::string_view query) const {
  return ticket.id == loadID_ && ticket.query == query;
}

void SupportSenderList::applyPage(const Ticket& ticket, std::string_view query, MarketplaceSupportSenderPage page) {
  if (current(ticket, query)) {
    if (ticket.append) {
      // Only the addresses listed before count: one repeated inside the page stays.
      const std::size_t before = items_.size();
      // Rows are reached by index because push_back may move the list's storage.
      for (auto& sender : page.items) {
        bool listed = false;
        for (std::size_t i = 0; i < before && !listed; ++i) listed = items_[i].email == sender.email;
        if (!listed) items_.push_back(std::move(sender));
      }
    } else {
      items_ = std::move(page.items);
    }
    cursor_ = std::move(page.nextCursor);
    hasMore_ = page.hasMore;
    error_.reset();
  }
  // Stands outside the check above: if the text changed but no newer load began, the page is
  // dropped and the loading state still has to end.
  if (ticket.id == loadID_) loading_ = false;
}

void SupportSenderList::applyFailure(const Ticket& ticket, std::string_view query, std::exception_ptr failure,
                                     std::string_view languageCode) {
  bool cancelled = false;
  try {
    // Rethrowing is how the type held by the pointer is found out, so `failure` must not be null.
    // Other exceptions are swallowed here and turned into text below.
    std::rethrow_exception(failure);
  } catch (const CancellationError&) {
    cancelled = true;
  } catch (...) {
  }
  if (current(ticket, query) && !cancelled) error_ = MarketplaceAdmin::failureText(failure, languageCode);
  if (ticket.id == loadID_) loading_ = false;
}

namespace {

// The address as the server compares it: without the blanks around it, in lower case.
std::string comparableAddress(std::string_view email) {
  return asciiLowercased(trimWhitespaceAndNewlines(email));
}

// The address is sent trimmed, so one of blanks only is none.
bool isDecisionPossible(bool saving, std::string_view email, std::string_view reason) {
  return !saving && !trimWhitespaceAndNewlines(email).empty() &&
         userPerceivedCharacterCount(reason) <= SupportSenderList::maxReasonCharacters;
}

}  // namespace

bool SupportSenderList::canBlock(std::string_view email, std::string_view reason) const {
  // The upper limit counts the reason as typed, the lower one its trimmed form: two letters with a
  // blank on either side make 4 characters but only 2 that count, so the block is refused.
  return isDecisionPossible(saving_, email, reason) &&
         userPerceivedCharacterCount(trimWhitespaceAndNewlines(reason)) >= minBlockReasonCharacters;
}

bool SupportSenderList::canUnblock(std::string_view email, std::string_view reason) const {
  return isDecisionPossible(saving_, email, reason) && isListedAsBlocked(email);
}

bool SupportSenderList::isListedAsBlocked(std::string_view email) const {
  const std::string address = comparableAddress(email);
  // Blanks alone must not match a listed entry whose address is blank as well.
  if (address.empty()) return false;
  for (const auto& sender : items_)
    if (SupportSenders::blocksSender(sender) && comparableAddress(sender.email) == address) return true;
  return false;
}

void SupportSenderList::beginDecision() {
  // Refuses further blocks and unblocks until decisionSaved(), decisionFailed() or
  // decisionDropped() clears it.
  saving_ = true;
  error_.reset();
  success_.reset();
}

void SupportSenderList::decisionSaved(bool blocked, std::string_view languageCode) {
  saving_ = false;
  success_ = localizedString(blocked ? "support.senders.savedBlock" : "support.senders.savedUnblock", {}, languageCode);
}

void SupportSenderList::decisionFailed(std::exception_ptr failure, std::string_view languageCode) {
  saving_ = false;
  error_ = MarketplaceAdmin::failureText(failure, languageCode);
}

namespace SupportSenders {

bool blocksSender(const MarketplaceSupportSender& sender) { return sender.blocked && sender.source != "legacy"; }

std::string auditLine(const MarketplaceSupportSender& sender, std::string_view languageCode) {
  std::string when = sender.updatedAt;
  // Only the server's form with fractional seconds reads as a date.
  const std::size_t time = when.find('T');
  if (time != std::string::npos && when.find('.', time) != std::string::npos) {
    // If parsing fails, `when` keeps the stored text.
    if (const auto date = MarketplaceHTTPClient::parseDate(when)) when = formattedDate(*date, true, languageCode);
  }
  return localizedString("support.senders.audit",
                         {sender.actorUserID.value_or("\u2014"), when}, languageCode);
}

}  // namespace SupportSenders

}  // namespace Tessaria
