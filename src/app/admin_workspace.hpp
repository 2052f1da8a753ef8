// The frame of an administrators' tab: the tab's own screen, and over it the detail of a model
// opened from there, as a moderator sees it (with review access, and for the model of a legal
// notice in its notice review). The detail's back button shows the screen again; a model opened
// while a detail shows replaces it, and another account finds the screen without it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QStackedLayout;

namespace Tessaria {

struct MarketplaceModel;

class AdminWorkspace : public QWidget {
 public:
  // Makes the model's detail; `close` takes it away again.
  using MakeDetail =
      std::function<QWidget*(const MarketplaceModel& model, bool reviewingNotice, std::function<void()> close)>;

  // `token` is the signed-in administrator's session token (none for anyone else).
  AdminWorkspace(MakeDetail makeDetail, std::function<std::optional<std::string>()> token,
                 QWidget* parent = nullptr);

  // The tab's own screen; the workspace owns it.
  void setScreen(QWidget* screen);
  void openModel(const MarketplaceModel& model, bool reviewingNotice);
  // Back to the screen; the detail goes once control is back in the event loop (its own button
  // may have led here).
  void closeModel();
  // None while the screen shows.
  QWidget* modelDetail() const { return detail_; }
  // Whether the open detail reviews a legal notice about its model.
  bool modelReviewsNotice() const { return detailReviewsNotice_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MakeDetail makeDetail_;
  std::function<std::optional<std::string>()> token_;
  QStackedLayout* stack_ = nullptr;
  QWidget* screen_ = nullptr;
  QPointer<QWidget> detail_;
  bool detailReviewsNotice_ = false;
  // The account the detail was opened for.
  std::optional<std::string> openedFor_;
};

}  // namespace Tessaria
