// The administrators' Reports tab: the report inbox with the upload review queue above its
// list; a report opens its detail and an upload its review in place of the inbox, and both come
// back to it (the inbox reloads after a decision, the queue whenever a review closes).
#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <optional>
#include <string>

#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"

class QImage;

namespace tessaria {

class MarketplaceStore;
class ReportInboxView;
class UserSessionStore;

struct ReportsScreenServices {
  MarketplaceStore& store;
  const UserSessionStore& sessions;
  std::function<std::string()> languageCode;
  std::optional<std::string> modelSiteSearchPage;
  std::function<void(const std::string& url)> openURL;
  // Opens a model's full detail (on the home tab).
  std::function<void(const std::string& modelID)> openModel;
  // Confirmations: message boxes unless given.
  std::function<bool(const QString& title, const QString& message, const QString& confirm,
                     bool destructive)>
      confirm;
  // The upload covers; none leaves placeholders.
  std::function<void(const MarketplaceModel& model, const std::string& token,
                     std::function<void(const QImage&)> arrived)>
      loadCover;
};

class ReportsScreen : public QStackedWidget {
 public:
  explicit ReportsScreen(ReportsScreenServices services, QWidget* parent = nullptr);

  ReportInboxView* inbox() const { return inbox_; }
  void openReport(const MarketplaceReportInboxItem& report);
  void openUpload(const MarketplaceModel& model, std::function<void()> closed);
  // Back to the inbox; the page shown before goes.
  void showInbox();

 private:
  void replaceDetail(QWidget* page);

  ReportsScreenServices services_;
  ReportInboxView* inbox_ = nullptr;
  QPointer<QWidget> detail_;
};

}  // namespace tessaria
