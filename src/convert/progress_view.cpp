/*
 * Shows one conversion run and leads on to the saved model when it succeeds. The view holds no run
 * state of its own: the shared model does, each change calls refresh(), and refresh() derives
 * every text and visibility from the model's phase. A first showing starts the run, and a success
 * waiting to be landed is posted to the UI thread, where it clears the grid cache, resets the flow
 * and opens the detail page. Since the model is shared, a run can outlast the view that started
 * it.
 */
#include "convert/progress_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "conversion/grid_cache.hpp"
#include "convert/view_parts.hpp"
#include "localization/localizer.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/card.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria::Convert {

namespace {

using Phase = ConversionProgressModel::Phase;

}  // namespace

// Makes a new model and delegates to the constructor below. Without a function for the saved
// language, the model gets one that returns a copy of the screen's language code, so it does not
// depend on `services` staying alive.
ConversionProgressView::ConversionProgressView(ConversionConfig config,
                                               const ConvertViewServices& services, QWidget* parent)
    : ConversionProgressView(
          std::make_shared<ConversionProgressModel>(
              std::move(config),
              services.savedLanguageCode
                  ? services.savedLanguageCode
                  : std::function<std::string()>([code = services.languageCode] { return code; })),
          services, parent) {}

// Accepts a model in whatever phase it is, including one already running or finished under an
// earlier screen. The refresh() at the end is therefore needed: no change may follow that would
// fill in the labels.
ConversionProgressView::ConversionProgressView(std::shared_ptr<ConversionProgressModel> taken,
                                               const ConvertViewServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      languageCode_(services.languageCode),
      model_(std::move(taken)),
      self_(std::make_shared<ConversionProgressView*>(this)) {
  setObjectName("convert.progress");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 24, 86, 18);
  layout->setSpacing(16);
  layout->addWidget(pageTitle(UI::localized("convert.progressTitle", languageCode_), this));
  auto* header = new QVBoxLayout;
  header->setSpacing(6);
  header->setContentsMargins(0, 12, 0, 0);
  headline_ = textLabel({}, this, {.scale = 1.6, .bold = true, .centred = true});
  headline_->setObjectName("convert.progressHeadline");
  subtitle_ = textLabel({}, this, {.scale = 0.9, .secondary = true, .centred = true});
  subtitle_->setObjectName("convert.progressSubtitle");
  // The subtitle is made once, in the language of the moment.
  subtitle_->setText(QString::fromStdString(progressSubtitle(
      model_->config(), services.savedLanguageCode ? services.savedLanguageCode() : languageCode_)));
  header->addWidget(headline_);
  header->addWidget(subtitle_);
  layout->addLayout(header);
  spinner_ = new UI::LoadingIndicator(std::nullopt, 28, this);
  spinner_->setObjectName("convert.progressSpinner");
  layout->addWidget(spinner_, 0, Qt::AlignHCenter);
  auto* statusBlock = new QVBoxLayout;
  statusBlock->setSpacing(8);
  status_ = textLabel({}, this, {.scale = 1.05, .centred = true});
  status_->setObjectName("convert.progressStatus");
  detail_ = textLabel({}, this, {.scale = 0.9, .secondary = true, .centred = true});
  detail_->setObjectName("convert.progressDetail");
  detail_->setContentsMargins(22, 0, 22, 0);
  statusBlock->addWidget(status_);
  statusBlock->addWidget(detail_);
  layout->addLayout(statusBlock);
  layout->addStretch(1);
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(22, 0, 22, 0);
  cancel_ = new QPushButton(UI::localized("convert.progressCancel", languageCode_), this);
  cancel_->setObjectName("convert.progressCancel");
  back_ = new QPushButton(UI::localized("back", languageCode_), this);
  back_->setObjectName("convert.progressBack");
  hint_ = new QLabel(UI::localized("convert.keepOpen", languageCode_), this);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  retry_ = new QPushButton(UI::localized("retry", languageCode_), this);
  retry_->setObjectName("convert.progressRetry");
  retry_->setDefault(true);
  // All the actions share one row, and refresh() shows the ones that fit the phase: cancel and the
  // hint while working, back and retry after a failure, none after success.
  actions->addWidget(cancel_);
  actions->addWidget(back_);
  actions->addStretch(1);
  actions->addWidget(hint_);
  actions->addWidget(retry_);
  layout->addLayout(actions);
  connect(cancel_, &QPushButton::clicked, this, [this] {
    model_->cancel();
    dismiss();
  });
  connect(back_, &QPushButton::clicked, this, [this] { dismiss(); });
  // The phase is checked again at the click, so a retry cannot start a second run beside one that
  // has already left the failed phase.
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (model_->phase() == Phase::failed) run();
  });
  // The observer captures `this` while the model may outlive the view, so the destructor must
  // remove it with the id kept here.
  observation_ = model_->changes().observe([this] { refresh(); });
  refresh();
}

// The run stops with its model, once no screen holds it: a screen given up for one built anew
// lets it go on.
ConversionProgressView::~ConversionProgressView() { model_->changes().remove(observation_); }

void ConversionProgressView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and start nothing. hasRun() keeps a second showing, or a new screen on the same
  // model, from starting the conversion again.
  if (!event->spontaneous() && model_->phase() == Phase::idle && !model_->hasRun()) run();
}

void ConversionProgressView::run() {
  ConvertLibrary* library = services_.library;
  // Captures the library pointer and not `this`, as the model may still hold the function when the
  // view is gone. With no library the error goes through the same `done` callback that a save
  // would use.
  model_->run([library](const ConversionConfig& config, std::stop_token stop, auto done) {
    if (library == nullptr) {
      done(std::make_exception_ptr(Error("convert.progressError")));
      return;
    }
    library->saveConversion(config, std::move(stop), std::move(done));
  });
}

void ConversionProgressView::refresh() {
  const Phase phase = model_->phase();
  // Idle counts as working, so the moment before the run starts already shows the building
  // headline and the cancel button; only the spinner waits for the running phase.
  const bool working = phase == Phase::idle || phase == Phase::running;
  std::string_view headline = "convert.progressBuilding";
  if (phase == Phase::success) headline = "convert.progressFinished";
  if (phase == Phase::failed) headline = "convert.failedTitle";
  headline_->setText(UI::localized(headline, languageCode_));
  spinner_->setVisible(phase == Phase::running);
  status_->setText(QString::fromStdString(model_->statusLine()));
  detail_->setText(QString::fromStdString(model_->detailLine()));
  detail_->setVisible(!model_->detailLine().empty());
  cancel_->setVisible(working);
  hint_->setVisible(working);
  back_->setVisible(phase == Phase::failed);
  retry_->setVisible(phase == Phase::failed);
  // A run saved while no screen had landed it yet: the first screen there lands it, also one
  // built anew after the save had reached the one before.
  if (!model_->awaitsLanding()) {
    landingPosted_ = false;
  } else if (!landingPosted_) {
    landingPosted_ = true;
    // After the update that showed the finished run.
    services_.uiThread([weak = std::weak_ptr(self_)] {
      if (const auto self = weak.lock()) (*self)->finishSuccessfully();
    });
  }
}

void ConversionProgressView::finishSuccessfully() {
  // The landing can be taken once. If two screens posted for the same run, the second gets false
  // and leaves without a second reset or navigation.
  if (!model_->takeLanding()) return;
  // Copied before the reset, so the id is at hand whatever the reset does to the model.
  const std::optional<SavedModelSummary> saved = model_->savedModel();
  if (services_.gridCache != nullptr) services_.gridCache->clear();
  // The reset discards the whole road, this screen with it (later, through the event loop).
  if (services_.resetConvertFlow) services_.resetConvertFlow();
  if (saved && services_.openMyModelsDetail) services_.openMyModelsDetail(saved->id);
  dismiss();
}

// Pops only while this view is on top of its stack. After a reset it may have left the stack
// already, and an unconditional pop would then remove some other page.
void ConversionProgressView::dismiss() {
  if (NavigationStack* stack = navigationOf(this); stack != nullptr && stack->top() == this) {
    stack->pop();
  }
}

}  // namespace Tessaria::Convert
