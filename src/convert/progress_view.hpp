// The last pages of the Convert road: the progress screen, which has the library convert and save
// the configuration, shows the run's phase and lines, and after a save empties the grid cache,
// starts the Convert tab afresh and opens the new model in My Models; and the plain stand-ins for
// the size step and the STL page that are still to come (the size step takes a size and goes on
// to the progress screen).
#pragma once

#include <QWidget>
#include <memory>

#include "convert/conversion_progress.hpp"
#include "convert/convert_services.hpp"
#include "convert/upload_rules.hpp"

class QLabel;
class QPushButton;

namespace tessaria::ui {
class LoadingIndicator;
}

namespace tessaria::convert {

class ConversionProgressView : public QWidget {
 public:
  ConversionProgressView(ConversionConfig config, const ConvertViewServices& services,
                         QWidget* parent = nullptr);
  ~ConversionProgressView() override;

  ConversionProgressModel& model() { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void run();
  void finishSuccessfully();
  void dismiss();

  ConvertViewServices services_;
  std::string languageCode_;
  ConversionProgressModel model_;
  ConversionProgressModel::Phase shownPhase_;
  QLabel* headline_;
  QLabel* subtitle_;
  ui::LoadingIndicator* spinner_;
  QLabel* status_;
  QLabel* detail_;
  QPushButton* cancel_;
  QLabel* hint_;
  QPushButton* back_;
  QPushButton* retry_;
  std::shared_ptr<ConversionProgressView*> self_;
};

// The size step's stand-in: a size from 1 to 65,536 blocks (16 to start) and "Convert & Save",
// which pushes the progress screen with that size.
QWidget* makeSizeStep(ConversionConfig config, const ConvertViewServices& services,
                      QWidget* parent);
// The STL page's stand-in: the file's name and a back button.
QWidget* makeSTLPage(const UploadSelection& selection, const ConvertViewServices& services,
                     QWidget* parent);

}  // namespace tessaria::convert
