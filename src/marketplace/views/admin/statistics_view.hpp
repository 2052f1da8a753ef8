// The administrators' statistics dashboard on Qt Widgets: the header with the refresh button,
// then the totals and the moderation figures as cards, the most downloaded, liked and reported
// models (a row opens the model) and the time the figures were made. The figures load when the
// screen is first shown and again on refresh; a failed refresh keeps them and says why they may
// be old. Anyone but an administrator sees the admin-only placeholder and nothing is sent.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/change_notifier.hpp"
#include "core/lifetime.hpp"
#include "core/run_detached.hpp"
#include "marketplace/views/admin/statistics_rules.hpp"

class QLabel;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

class MarketplaceCoverImages;
class MarketplaceStore;
class UserSessionStore;

class StatisticsView : public QWidget {
 public:
  struct Services {
    MarketplaceStore& store;
    UserSessionStore& session;
    // Where the covers' loads hand their images back.
    DetachedExecutor uiThread;
    std::string languageCode;
    // A listed model was chosen.
    std::function<void(const MarketplaceModel&)> openModel;
  };

  explicit StatisticsView(Services services, QWidget* parent = nullptr);
  ~StatisticsView() override;

  // Loads only while no figures are held unless `force` is set; nothing while a load runs.
  void loadStatistics(bool force);

  // For tests and the shell: what the screen holds and shows.
  const MarketplaceStatistics::StatisticsLoad& state() const { return load_; }
  QPushButton* refreshButton() const { return refresh_; }
  // The placeholder's title; none while figures or nothing show.
  QLabel* placeholderTitle() const { return placeholderTitle_; }
  QLabel* placeholderDescription() const { return placeholderDescription_; }
  // The value of the card with that label key; none when it is not shown.
  QLabel* metricValue(std::string_view labelKey) const;
  // The rows of the top-model panels, in the panels' order.
  const std::vector<std::vector<QAbstractButton*>>& topModelRows() const { return topRows_; }
  QLabel* refreshFailureLabel() const { return refreshFailure_; }
  QLabel* generatedLabel() const { return generated_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::optional<AppSessionUser> viewer() const;
  void sessionChanged();
  void rebuild();
  void updateRefreshButton();
  QWidget* makeMetricGrid(const std::vector<MarketplaceStatistics::Metric>& metrics);
  QWidget* makeTopModelPanel(const MarketplaceStatistics::TopModelPanel& panel);
  QWidget* makePlaceholder(const QString& title, std::string_view symbol,
                           const QString& description);
  QString text(std::string_view key) const;

  Services services_;
  MarketplaceStatistics::StatisticsLoad load_;
  // Shared with the rows, which may outlive the screen until their deferred deletion.
  std::shared_ptr<MarketplaceCoverImages> covers_;
  ChangeNotifier::Token sessionObserver_ = 0;
  std::optional<std::string> shownToken_;

  QPushButton* refresh_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  QLabel* placeholderTitle_ = nullptr;
  QLabel* placeholderDescription_ = nullptr;
  QLabel* refreshFailure_ = nullptr;
  QLabel* generated_ = nullptr;
  std::vector<QLabel*> metricValues_;
  std::vector<std::vector<QAbstractButton*>> topRows_;
  Lifetime lifetime_;
};

}  // namespace Tessaria
