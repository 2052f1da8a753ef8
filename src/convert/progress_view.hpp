// The last pages of the Convert road: the progress screen, which has the library convert and save
// the configuration, shows the run's phase and lines, and after a save empties the grid cache,
// starts the Convert tab afresh and opens the new model in My Models; and the makers of the size
// step (size_step.hpp) and the STL page (stl_page.hpp) that lead to it. A screen built again in
// another language or scheme takes over the run of the one it replaces: the run goes on, and is
// stopped only when no screen holds it any more.
#pragma once

#include <QWidget>
#include <memory>

#include "convert/conversion_progress.hpp"
#include "convert/convert_services.hpp"
#include "convert/upload_rules.hpp"

class QLabel;
class QPushButton;

namespace Tessaria::UI {
class LoadingIndicator;
}

namespace Tessaria::Convert {

class ConversionProgressView : public QWidget {
 public:
  ConversionProgressView(ConversionConfig config, const ConvertViewServices& services,
                         QWidget* parent = nullptr);
  // The screen of a run that a screen before it started (or was about to start).
  ConversionProgressView(std::shared_ptr<ConversionProgressModel> taken,
                         const ConvertViewServices& services, QWidget* parent = nullptr);
  ~ConversionProgressView() override;

  ConversionProgressModel& model() { return *model_; }
  // The run with its state, for the screen that takes it over.
  const std::shared_ptr<ConversionProgressModel>& heldRun() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void run();
  void finishSuccessfully();
  void dismiss();

  ConvertViewServices services_;
  std::string languageCode_;
  std::shared_ptr<ConversionProgressModel> model_;
  ChangeNotifier::Token observation_ = 0;
  bool landingPosted_ = false;
  QLabel* headline_;
  QLabel* subtitle_;
  UI::LoadingIndicator* spinner_;
  QLabel* status_;
  QLabel* detail_;
  QPushButton* cancel_;
  QLabel* hint_;
  QPushButton* back_;
  QPushButton* retry_;
  std::shared_ptr<ConversionProgressView*> self_;
};

// The size step of a setup page's configuration.
QWidget* makeSizeStep(ConversionConfig config, const ConvertViewServices& services,
                      QWidget* parent);
// The STL page of a chosen STL file.
QWidget* makeSTLPage(const UploadSelection& selection, const ConvertViewServices& services,
                     QWidget* parent);

}  // namespace Tessaria::Convert
