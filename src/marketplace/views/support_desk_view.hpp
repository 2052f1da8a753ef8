// The administrators' support desk on Qt Widgets: the inbox, and in its place the detail of the
// request chosen there; the sender blocks open over it in a sheet, from the inbox for any address
// and from a detail for the requester's. A change made in the detail reloads the inbox behind
// it; going back shows the inbox again and reloads it.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_store.hpp"

class QStackedLayout;

namespace Tessaria {

class SupportDetailView;
class SupportInboxView;
class SupportSendersSheet;

class SupportDeskView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    // The administrator's session token; none for anyone else.
    std::function<std::optional<std::string>()> adminToken;
    std::string languageCode;
    // Shows a loaded public profile (the requester's account).
    std::function<void(const MarketplaceUserProfile&)> showProfile = {};
    // Asks the detail's question (its title, text and the button that goes ahead, destructive
    // where asked); true to go ahead. A message box unless given.
    std::function<bool(const QString& title, const QString& message, const QString& confirm, bool destructive)>
        confirm = {};
    // Shows a model's detail (the model a request names); `reviewingNotice` for the model of a
    // legal notice.
    std::function<void(const MarketplaceModel&, bool reviewingNotice)> openModel = {};
  };
  explicit SupportDeskView(Services services, QWidget* parent = nullptr);
  ~SupportDeskView() override;

  void openRequest(const MarketplaceSupportRequest& request);
  void closeDetail();
  void openSenders(const std::string& email, const std::optional<std::string>& requestID);

  SupportInboxView* inbox() const { return inbox_; }
  // None while the inbox shows.
  SupportDetailView* detail() const { return detail_; }
  // None while no sheet is open.
  SupportSendersSheet* senders() const { return senders_; }
  // What the open sheet was opened for: the address and the request it came from.
  struct SendersRequest {
    std::string email;
    std::optional<std::string> requestID;
  };
  const std::optional<SendersRequest>& sendersRequest() const { return sendersRequest_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Services services_;
  QStackedLayout* stack_ = nullptr;
  SupportInboxView* inbox_ = nullptr;
  SupportDetailView* detail_ = nullptr;
  SupportSendersSheet* senders_ = nullptr;
  std::optional<SendersRequest> sendersRequest_;
  std::optional<std::string> shownFor_;
  bool loaded_ = false;
};

}  // namespace Tessaria
