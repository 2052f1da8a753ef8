/*
 * Shows one published model with its 3D preview, and carries the viewer's actions on it: like,
 * download, share, edit, report, delete and moderate. start() resets the state for a model and
 * session, fetches the model with its current permissions and then the preview mesh; each reply
 * changes fields and calls refresh(), which redraws the widgets from them. Actions in flight are
 * kept in a shared MarketplaceDetailRequests, so that a reply can reach a successor screen when
 * this one has gone. The report sheet collects its input and hands the sending to the screen.
 * Unfinished input survives in the run's drafts, by kind and model id.
 */
#include "marketplace/views/marketplace_detail_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "catalog/block_texture_cache.hpp"
#include "core/drafts.hpp"
#include "core/unicode_text.hpp"
#include "library/saved_model_library.hpp"
#include "marketplace/views/admin/moderation_rules.hpp"
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"
#include "marketplace/views/published_model_editor_view.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/client/marketplace_catalog_records.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/marketplace_browse_rules.hpp"
#include "marketplace/views/marketplace_cover_images.hpp"
#include "platform/cancellation.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/screen_of_the_moment.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/button_styles.hpp"
#include "platform/ui/ui_colors.hpp"
#include "preview/preview_view_model.hpp"
#include "preview/views/preview_scene_host.hpp"

namespace Tessaria {

namespace {

using ClientError = MarketplaceHTTPClient::ClientError;

// Report descriptions and moderators' reasons: at most this many UTF-16 code units.
constexpr std::size_t reasonLimit = 2000;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// QString counts UTF-16 code units, which is also what the report sheet's counter shows, so the
// check on sending and the counter agree. A character outside the basic plane, such as most emoji,
// counts as 2.
std::size_t utf16Length(const std::string& text) {
  return static_cast<std::size_t>(QString::fromStdString(text).size());
}

// Titles, descriptions and names reach these labels as their authors typed them. With Qt's
// automatic format a title such as "<b>Castle</b>" would be read as markup; as plain text it is
// shown literally.
QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The failure's type is only known by throwing it again. A client error describes itself in the
// given language; any other exception falls through to the text of otherKey. The pointer must not
// be null, since rethrowing a null exception_ptr is undefined.
std::string failureText(const std::exception_ptr& failure, std::string_view code,
                        std::string_view otherKey) {
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& error) {
    return error.description(code);
  } catch (...) {
  }
  return localizedString(otherKey, {}, code);
}

// True only for a client error of the kind publisherBlocked; every other exception, of whatever
// type, counts as false. Like failureText it needs a non-null pointer.
bool isPublisherBlocked(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ClientError& error) {
    return error.kind() == ClientError::Kind::publisherBlocked;
  } catch (...) {
  }
  return false;
}

// A button laid over the preview: a capsule on a dark translucent plate.
void stylePreviewButton(QAbstractButton* button) {
  // The rule names both classes because the like button is a QPushButton and the overflow button a
  // QToolButton.
  button->setStyleSheet(
      "QPushButton, QToolButton { background: rgba(20, 22, 27, 150); color: white;"
      " border: 1px solid rgba(255, 255, 255, 40); border-radius: 15px; padding: 6px 12px; }");
}

}  // namespace

// The screen of the moment for the requests: the one that sent them or the successor that took
// them over; none between a screen's end and its successor (the replies then wait for it).
struct MarketplaceDetailRequests : UI::ScreenOfTheMoment<MarketplaceDetailView> {
  // Each flag is set just before its request is sent and cleared by the reply, and stops a second
  // request of the same kind meanwhile. They live here and not in the view so that a successor
  // screen shows the same actions as busy.
  bool like = false;
  bool download = false;
  bool report = false;
  bool deletion = false;
  bool moderation = false;
  // The editor's save in flight takes its outcome here: the editor of the moment.
  PublishedModelEditorModel::Completion<MarketplaceModel> saved;
};

namespace {

// A reply to a request in flight: the request is no longer in flight, `answer` runs on the
// screen of the moment, at once or once a successor takes the requests over.
template <typename Outcome, typename Answer>
auto replyTo(const std::shared_ptr<MarketplaceDetailRequests>& requests, bool MarketplaceDetailRequests::*pending,
             Answer answer) {
  // The returned callback holds the shared state, not a view, so it stays valid when the sending
  // screen is destroyed. `pending` may be null, as for the editor's save, which has no flag of its
  // own.
  return [requests, pending, answer = std::move(answer)](Outcome outcome) {
    // Cleared before the delivery, so the answer's refresh() already draws the action as finished,
    // and the flag falls even while no screen is there to take the reply.
    if (pending != nullptr) (*requests).*pending = false;
    // The outcome moves into the closure because the delivery may wait for a successor, long after
    // this call has returned.
    requests->deliver([answer, outcome = std::move(outcome)](MarketplaceDetailView& screen) { answer(screen, outcome); });
  };
}

}  // namespace

// --- The report sheet ---------------------------------------------------------------------------

MarketplaceReportSheet::MarketplaceReportSheet(std::string languageCode,
                                               std::function<void()> openLegalNotice,
                                               std::function<void()> submit, QWidget* parent)
    : QDialog(parent), languageCode_(std::move(languageCode)), submit_(std::move(submit)) {
  // Taken from the member, because the parameter of the same name has been moved from by now.
  const std::string& code = languageCode_;
  setWindowTitle(UI::localized("market.report.title", code));
  // Framed as the window's other sheets, also where no window manager draws a frame.
  setObjectName("marketReportSheet");
  setStyleSheet("QDialog#marketReportSheet { background: palette(window);"
                " border: 1px solid palette(mid); }");
  setMinimumSize(360, 420);
  resize(520, 660);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  QWidget* page = nullptr;
  QScrollArea* scroll = UI::transparentScrollArea(this, page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(18);
  auto* title = plainLabel(page);
  title->setText(UI::localized("market.report.title", code));
  title->setWordWrap(true);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setWeight(QFont::Bold);
  title->setFont(titleFont);
  column->addWidget(title);
  auto* legal = new QPushButton(UI::localized("market.detail.legalNotice", code), page);
  legal->setFlat(true);
  legal->setIcon(UI::symbolIcon("arrow.up.right.square", UI::uiColors(UI::isDarkPalette(palette())).accent, 16));
  connect(legal, &QPushButton::clicked, this, [openLegalNotice] {
    if (openLegalNotice) openLegalNotice();
  });
  column->addWidget(legal, 0, Qt::AlignLeft);
  // These three calls create the reason buttons, the text field, the counter and the footer
  // buttons. refresh() touches all of them without null checks, so it has to come after the last
  // one.
  addReasons(page, column);
  addDescription(page, column);
  column->addStretch(1);
  outer->addWidget(scroll, 1);
  addFooter(outer);
  refresh();
}

void MarketplaceReportSheet::addReasons(QWidget* page, QVBoxLayout* column) {
  const std::string& code = languageCode_;
  // reasons_ gets its buttons in the order of allReportReasons. refresh() relies on that to match
  // a button with its reason by index.
  for (const MarketplaceReportReason reason : allReportReasons) {
    auto* button = new QPushButton(UI::localized(titleKey(reason), code), page);
    button->setCheckable(true);
    button->setMinimumHeight(44);
    // The theme's colours: a style sheet of its own would otherwise draw it light in both.
    button->setStyleSheet(
        "QPushButton { text-align: left; padding: 10px; border: 1px solid palette(mid);"
        " border-radius: 8px; background: palette(base); color: palette(text); }"
        " QPushButton:checked { border-color: palette(highlight); background: palette(alternate-base); }");
    connect(button, &QPushButton::clicked, this, [this, reason] { selectReason(reason); });
    column->addWidget(button);
    reasons_.push_back(button);
  }
}

void MarketplaceReportSheet::addDescription(QWidget* page, QVBoxLayout* column) {
  const std::string& code = languageCode_;
  auto* heading = plainLabel(page);
  heading->setText(UI::localized("market.report.description", code));
  QFont headingFont = heading->font();
  headingFont.setWeight(QFont::DemiBold);
  heading->setFont(headingFont);
  column->addWidget(heading);
  notes_ = new QPlainTextEdit(page);
  // Tab moves on to the next field; no tab character reaches the text.
  notes_->setTabChangesFocus(true);
  notes_->setMinimumHeight(120);
  notes_->setAccessibleName(UI::localized("market.report.description", code));
  // Typing or pasting moves the counter at once and can disable or enable the send button.
  connect(notes_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  column->addWidget(notes_);
  auto* hint = plainLabel(page);
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  hint->setText(UI::localized("market.report.description.hint", code));
  column->addWidget(hint);
  counter_ = plainLabel(page);
  column->addWidget(counter_);
  auto* warning = plainLabel(page);
  warning->setWordWrap(true);
  warning->setForegroundRole(QPalette::PlaceholderText);
  warning->setText(UI::localized("market.report.confirm.message", code));
  column->addWidget(warning);
  error_ = plainLabel(page);
  error_->setWordWrap(true);
  error_->setStyleSheet("QLabel { color: #d70015; }");
  error_->hide();
  column->addWidget(error_);
}

void MarketplaceReportSheet::addFooter(QVBoxLayout* outer) {
  const std::string& code = languageCode_;
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 16, 16, 16);
  cancel_ = new QPushButton(UI::localized("cancel", code), this);
  cancel_->setMinimumHeight(34);
  cancel_->setStyleSheet("QPushButton { border: 1px solid palette(mid); border-radius: 8px;"
                         " padding: 6px 14px; background: palette(button); color: palette(button-text); }"
                         " QPushButton:disabled { color: palette(mid); }");
  // Cancel, Escape and the window's close all end in reject(). The flag tells it that this one is
  // Cancel, which throws the draft away, where the others keep it. It is cleared again because the
  // same sheet is opened more than once.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    cancelling_ = true;
    reject();
    cancelling_ = false;
  });
  send_ = new QPushButton(UI::localized("market.report.confirm.submit", code), this);
  send_->setDefault(true);
  send_->setMinimumHeight(34);
  // The sending action in the scheme's accent; disabled, it falls back to the quiet fill.
  const UI::UiColors& colors = UI::uiColors(UI::isDarkPalette(palette()));
  send_->setStyleSheet(QString("QPushButton { background: %1; color: white; border: none;"
                               " border-radius: 8px; padding: 6px 16px; font-weight: 600; }")
                           .arg(colors.accent.name()) +
                       UI::disabledFilledButtonRule(colors));
  // The sheet sends nothing itself. Its owner reads the selected reason and the notes, sends them,
  // and reports back through setSubmitting(), setErrorMessage() and accept().
  connect(send_, &QPushButton::clicked, this, [this] {
    if (submit_) submit_();
  });
  footer->addWidget(cancel_);
  footer->addStretch(1);
  footer->addWidget(send_);
  outer->addLayout(footer);
}

// A choice made while the report is being sent is ignored, so the sheet keeps showing the reason
// that went out.
void MarketplaceReportSheet::selectReason(MarketplaceReportReason reason) {
  if (submitting_) return;
  reason_ = reason;
  // The click has already toggled the checkable button. refresh() sets every button from reason_
  // again, so at most one is checked, and a second click on the chosen reason does not clear it.
  refresh();
}

std::string MarketplaceReportSheet::notes() const { return notes_->toPlainText().toStdString(); }

void MarketplaceReportSheet::setNotes(const std::string& notes) {
  notes_->setPlainText(qt(notes));
  refresh();
}

// Locks the reasons, the notes and both footer buttons while a report is in flight. It has to be
// set back to false after a failure, or reject() would keep refusing to close the sheet.
void MarketplaceReportSheet::setSubmitting(bool submitting) {
  submitting_ = submitting;
  refresh();
}

// Without a message the label is only hidden; its old text stays in it unseen until the next
// message replaces it.
void MarketplaceReportSheet::setErrorMessage(const std::optional<std::string>& message) {
  error_->setVisible(message.has_value());
  if (message) error_->setText(qt(*message));
}

namespace {

// A draft is found by its kind together with the model's id. The distinct kinds keep a report, an
// edit and a moderation reason for the same model from overwriting each other.
constexpr std::string_view reportDraftKind = "market-report";
constexpr std::string_view editorDraftKind = "market-editor";
// The moderators' reason typed on the model's review or its details.
constexpr std::string_view moderationDraftKind = "market-moderation";
// The editor's pending changes with its half-typed tag.
using EditorDraft = std::pair<PublishedModelEditorModel::Changes, std::string>;

}  // namespace

// Makes the sheet ready for a model and shows it. The sheet is reused, so what the last opening
// left is cleared first, and only then is a kept draft of this model put back.
void MarketplaceReportSheet::openFor(const std::string& modelID) {
  modelID_ = modelID;
  reason_.reset();
  notes_->clear();
  if (const Draft* draft = Drafts::ofRun().find(reportDraftKind, modelID_)) {
    if (const auto kept = draft->lists.find("reason"); kept != draft->lists.end() && !kept->second.empty()) {
      for (const MarketplaceReportReason reason : allReportReasons) {
        // The draft holds the reason's raw value. One that matches no current reason leaves
        // reason_ empty, and the send button then stays disabled until the user picks one.
        if (rawValue(reason) == kept->second.front()) reason_ = reason;
      }
    }
    if (const auto notes = draft->texts.find("notes"); notes != draft->texts.end()) {
      notes_->setPlainText(qt(notes->second));
    }
  }
  setErrorMessage(std::nullopt);
  refresh();
  open();
}

void MarketplaceReportSheet::reject() {
  // Not while a report is being sent.
  if (submitting_) return;
  // Decides the draft's fate by how the sheet was left: Cancel discards it, any other way keeps
  // the notes and, if one was chosen, the reason.
  if (cancelling_) {
    Drafts::ofRun().discard(reportDraftKind, modelID_);
  } else {
    Draft draft;
    draft.texts["notes"] = notes();
    if (reason_) draft.lists["reason"] = {std::string(rawValue(*reason_))};
    Drafts::ofRun().keep(reportDraftKind, modelID_, std::move(draft));
  }
  QDialog::reject();
}

// Called once the server has taken the report. What was sent is no longer a draft, so the next
// opening for this model starts empty.
void MarketplaceReportSheet::accept() {
  Drafts::ofRun().discard(reportDraftKind, modelID_);
  QDialog::accept();
}

// Derives every control's state from reason_, the notes and submitting_, so each change only has
// to set its field and call this.
void MarketplaceReportSheet::refresh() {
  const std::size_t length = static_cast<std::size_t>(notes_->toPlainText().size());
  // The limit is written out in this text, so it has to change together with reasonLimit.
  counter_->setText(QString::number(length) + " / 2000");
  counter_->setStyleSheet(length > reasonLimit ? "QLabel { color: #d70015; }" : "");
  for (std::size_t i = 0; i < reasons_.size(); ++i) {
    const bool selected = reason_ && *reason_ == allReportReasons[i];
    reasons_[i]->setChecked(selected);
    reasons_[i]->setIcon(UI::symbolIcon(selected ? "checkmark.circle.fill" : "circle",
                                        UI::uiColors(UI::isDarkPalette(palette())).accent, 18));
    reasons_[i]->setEnabled(!submitting_);
  }
  notes_->setReadOnly(submitting_);
  cancel_->setEnabled(!submitting_);
  // Text over the limit is never cut. At 2000 units sending is possible; at 2001 the counter turns
  // red and the button is disabled until the user shortens the text. A missing reason or a report
  // in flight disables it too.
  send_->setEnabled(!submitting_ && reason_.has_value() && length <= reasonLimit);
}

// --- The detail screen --------------------------------------------------------------------------

MarketplaceDetailView::MarketplaceDetailView(MarketplaceModel model,
                                             MarketplaceDetailServices services,
                                             std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      close_(std::move(close)),
      model_(std::move(model)),
      current_(model_),
      requests_(std::make_shared<MarketplaceDetailRequests>()) {
  // Registers this view as the one that replies are delivered to. model_ keeps the model as it was
  // handed in, while current_ follows the server's answers; start() goes back from the second to
  // the first.
  requests_->screen = this;
  const std::string& code = services_.languageCode;
  // The preview pipeline needs both the catalog and the conversions. Without either, preview_
  // stays null, and the code that uses it checks for that.
  if (services_.catalog != nullptr && services_.conversions != nullptr) {
    catalog_ = std::make_unique<BlockTextureCache>(*services_.catalog);
    PreviewPipelineViewModel::Setup setup;
    setup.mode.kind = PreviewModeKind::fixedGrid;
    // The pipeline gets a raw pointer, so catalog_ must live at least as long as preview_.
    setup.catalog = catalog_.get();
    setup.languageCode = code;
    setup.post = services_.uiThread;
    setup.services = services_.conversions;
    preview_ = std::make_unique<PreviewPipelineViewModel>(std::move(setup));
    // Progress in building the preview shows up through the same redraw as every other change.
    preview_->addObserver([this] { refresh(); });
  }

  // The content under the busy overlay of a deletion or a moderation decision.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget(this);
  outer->addWidget(content);
  QWidget* preview = buildPreviewArea();
  // Only one of the two layouts is built, so the widgets of the other do not exist: the size line
  // and the action row belong to the standard one, the review panel and its note to the embedded
  // one. refresh() branches on the same flag.
  if (services_.embedsUploadReview) {
    buildEmbeddedLayout(content, preview);
  } else {
    buildStandardLayout(content, preview);
  }
  busy_ = new UI::LoadingOverlay(content);
  // The moderation reason typed for the model before the screen went comes back with it.
  if (const Draft* kept = keptReason_.name(std::string(moderationDraftKind), current_.id, [this] {
        // The draft is made from moderationReason_, which the panels keep up to date on every
        // change. Reading a panel instead would fail whenever the details dialog, and its panel
        // with it, is closed.
        Draft draft;
        draft.texts["reason"] = moderationReason_;
        return std::optional(std::move(draft));
      })) {
    moderationReason_ = kept->text("reason");
    if (reviewPanel_ != nullptr) reviewPanel_->setReason(moderationReason_);
  }

  // The session reports changes of many kinds. Only one that alters the model id or the token
  // makes the loaded permissions stale and starts the screen over; for any other a redraw is
  // enough.
  sessionToken_ = services_.session->changes().observe([this] {
    if (startedFor_ && *startedFor_ != permissionKey()) start();
    refresh();
  });
  if (services_.library != nullptr) {
    // A download that is added or removed changes whether this model is in the library, and with
    // it what the library button offers.
    libraryToken_ = services_.library->changes().observe([this] { refresh(); });
  }
  // Comes last because it draws into the widgets and sets startedFor_, which the session observer
  // compares with.
  start();
}

MarketplaceDetailView::~MarketplaceDetailView() {
  // Ending the lifetime first turns outstanding fetch, mesh and cover replies into no-ops. The
  // requests are then given up for a successor, before the widgets their answers would touch are
  // gone.
  lifetime_.end();
  requests_->leftBy(*this);
  // The editor's widgets go before the state they draw.
  delete editSheet_;
  editor_ = nullptr;
  // The observers capture this view, so they must be removed before it is gone; otherwise the next
  // session or library change would call into a destroyed object.
  services_.session->changes().remove(sessionToken_);
  if (services_.library != nullptr) services_.library->changes().remove(libraryToken_);
  if (preview_) preview_->cancelBuild();
}

QWidget* MarketplaceDetailView::buildPreviewArea() {
  const std::string& code = services_.languageCode;
  // The preview: the scene with its status in the middle and its buttons in the corners.
  auto* frame = new QWidget(this);
  auto* grid = new QGridLayout(frame);
  grid->setContentsMargins(0, 0, 0, 0);
  // The scene spans all nine cells, and the other widgets share cells with it. Qt stacks later
  // siblings above earlier ones, so the host has to be created first for the buttons and the
  // status to lie over it.
  host_ = new PreviewSceneHost(*services_.runner, frame);
  grid->addWidget(host_, 0, 0, 3, 3);
  menu_ = new QToolButton(frame);
  menu_->setIcon(UI::symbolIcon("ellipsis", Qt::white, 18));
  menu_->setAccessibleName(UI::localized("more", code));
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setMenu(new QMenu(menu_));
  stylePreviewButton(menu_);
  // The entries are rebuilt each time the menu is about to open, so they follow the permissions
  // and requests of that moment.
  connect(menu_->menu(), &QMenu::aboutToShow, this, [this] { refresh(); });
  grid->addWidget(menu_, 0, 2, Qt::AlignTop | Qt::AlignRight);
  auto* status = new QWidget(frame);
  auto* statusColumn = new QVBoxLayout(status);
  previewStatus_ = plainLabel(status);
  previewStatus_->setAlignment(Qt::AlignCenter);
  previewStatus_->setWordWrap(true);
  previewStatus_->setStyleSheet(
      "QLabel { background: rgba(20, 22, 27, 150); color: white; border-radius: 14px;"
      " padding: 12px 16px; }");
  statusColumn->addWidget(previewStatus_, 0, Qt::AlignCenter);
  retry_ = new QPushButton(UI::localized("retry", code), status);
  // Loads only the mesh again; the permissions stay as they are.
  connect(retry_, &QPushButton::clicked, this, [this] { retryPreviewLoad(); });
  statusColumn->addWidget(retry_, 0, Qt::AlignCenter);
  grid->addWidget(status, 1, 1, Qt::AlignCenter);
  like_ = new QPushButton(frame);
  stylePreviewButton(like_);
  connect(like_, &QPushButton::clicked, this, [this] { toggleFavorite(); });
  grid->addWidget(like_, 2, 0, Qt::AlignBottom | Qt::AlignLeft);
  environment_ = new QPushButton(UI::localized("convert.dummyEnvironment", code), frame);
  environment_->setStyleSheet(
      "QPushButton { background: #34c759; color: white; border-radius: 8px; padding: 7px 12px; }");
  connect(environment_, &QPushButton::clicked, this, [this] { toggleScaleEnvironment(); });
  grid->addWidget(environment_, 2, 2, Qt::AlignBottom | Qt::AlignRight);
  for (QWidget* corner : {static_cast<QWidget*>(menu_), static_cast<QWidget*>(like_),
                          static_cast<QWidget*>(environment_)}) {
    corner->setContentsMargins(14, 14, 14, 14);
  }
  // The middle row and column take all spare space, which pushes the outer cells, and the buttons
  // in them, into the corners.
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(1, 1);
  return frame;
}

void MarketplaceDetailView::buildStandardLayout(QWidget* content, QWidget* preview) {
  const std::string& code = services_.languageCode;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 64, 24, 18);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* back = new UI::InlineBackButton(this);
  back->setTitle(UI::localized("back", code));
  connect(back, &QAbstractButton::clicked, this, [this] {
    if (close_) close_();
  });
  header->addWidget(back, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(6);
  title_ = plainLabel(this);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(26);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  titles->addWidget(title_);
  sizeLine_ = plainLabel(this);
  sizeLine_->setWordWrap(true);
  sizeLine_->setForegroundRole(QPalette::PlaceholderText);
  titles->addWidget(sizeLine_);
  header->addLayout(titles, 1);
  column->addLayout(header);

  preview->setMinimumHeight(320);
  column->addWidget(preview, 1);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(12);
  details_ = new QPushButton(UI::localized("model.detail.details", code), this);
  details_->setIcon(UI::symbolIcon("info.circle", colors().accent, 16));
  connect(details_, &QPushButton::clicked, this, [this] { showDetails(); });
  actions->addWidget(details_);
  actions->addStretch(1);
  messages_ = plainLabel(this);
  messages_->setWordWrap(true);
  messages_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  actions->addWidget(messages_, 2);
  libraryButton_ = new QPushButton(this);
  libraryButton_->setObjectName("detail.libraryButton");
  // The fill is the light scheme's accent in both schemes, since the label on it is always white.
  // Only the disabled look follows the actual palette.
  libraryButton_->setStyleSheet(
      QString("QPushButton { background: %1; color: white; border: none; border-radius: 10px;"
              " padding: 9px 16px; font-weight: 600; }")
              .arg(UI::uiColors(false).accent.name()) +
      UI::disabledFilledButtonRule(UI::uiColors(UI::isDarkPalette(libraryButton_->palette()))));
  // The button opens the saved copy or downloads the model. Which one is decided by looking the
  // record up at the click, not by the label, so a library change since the last redraw cannot
  // lead to the wrong action.
  connect(libraryButton_, &QPushButton::clicked, this, [this] {
    if (const std::optional<std::string> record = libraryRecordID()) {
      if (services_.openMyModelsDetail) services_.openMyModelsDetail(*record);
    } else {
      downloadToLibrary();
    }
  });
  actions->addWidget(libraryButton_);
  column->addLayout(actions);
}

// The preview on the left; on the right the cover beside the title, the description and the
// review's status area.
void MarketplaceDetailView::buildEmbeddedLayout(QWidget* content, QWidget* preview) {
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  preview->setFixedHeight(280);
  row->addWidget(preview, 1, Qt::AlignTop);
  auto* side = new QVBoxLayout;
  side->setSpacing(10);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  // Checked once while building. A model that has no cover address at this point gets no cover
  // label, even if a later fetch brings one.
  if (current_.previewImageURL) {
    auto* cover = new QLabel(this);
    cover->setObjectName("detail.reviewCover");
    cover->setFixedSize(90, 90);
    cover->setAccessibleName(UI::localized("market.upload.coverImage", services_.languageCode));
    heading->addWidget(cover, 0, Qt::AlignTop);
    // The placeholder until the cover arrives.
    cover->setPixmap(UI::ModelCards::coverSquare(QSizeF(90, 90), nullptr, devicePixelRatioF(), UI::ModelCards::CoverFit::fill,
                                     Qt::transparent, 10, UI::isDarkPalette(palette())));
    if (services_.uiThread) {
      covers_ = std::make_unique<MarketplaceCoverImages>(services_.store->covers(), services_.uiThread);
      // The reply may come after the label has been destroyed, which the QPointer reveals. A null
      // image leaves the placeholder in place, so a failed load needs no handling of its own.
      covers_->load(current_, token(), [cover = QPointer(cover)](const QImage& image) {
        if (!cover || image.isNull()) return;
        cover->setPixmap(UI::ModelCards::coverSquare(QSizeF(90, 90), &image, cover->devicePixelRatioF(),
                                         UI::ModelCards::CoverFit::fill, Qt::transparent, 10,
                                         UI::isDarkPalette(cover->palette())));
      });
    }
  }
  title_ = plainLabel(this);
  title_->setWordWrap(true);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(20);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  heading->addWidget(title_, 1);
  side->addLayout(heading);
  reviewDescription_ = plainLabel(this);
  reviewDescription_->setObjectName("detail.reviewDescription");
  reviewDescription_->setWordWrap(true);
  reviewDescription_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  side->addWidget(reviewDescription_);
  auto* area = new QVBoxLayout;
  area->setSpacing(12);
  MarketplaceModerationPanel::Setup setup;
  setup.languageCode = services_.languageCode;
  setup.reviewingNotice = services_.reviewingNotice;
  setup.uploadReview = true;
  // moderationReason_ is the one place the typed reason lives. The decisions, the draft and the
  // panel in the details dialog all read it from there.
  setup.reasonChanged = [this](const std::string& reason) { moderationReason_ = reason; };
  setup.requestDecision = [this](const std::string& action) { requestAdminModeration(action); };
  setup.requestRemoval = [this] { requestRemoval(); };
  reviewPanel_ = new MarketplaceModerationPanel(std::move(setup), this);
  area->addWidget(reviewPanel_);
  reviewNote_ = plainLabel(this);
  reviewNote_->setObjectName("detail.reviewNote");
  reviewNote_->setWordWrap(true);
  area->addWidget(reviewNote_);
  reviewRetry_ = new QPushButton(UI::localized("retry", services_.languageCode), this);
  // Runs the whole start again, permissions first, because the review area depends on them.
  connect(reviewRetry_, &QPushButton::clicked, this, [this] { start(); });
  area->addWidget(reviewRetry_, 0, Qt::AlignLeft);
  messages_ = plainLabel(this);
  messages_->setWordWrap(true);
  area->addWidget(messages_);
  side->addLayout(area);
  side->addStretch(1);
  // A layout cannot carry a minimum width, so the column is wrapped in a widget. Setting the
  // layout on it also makes that widget the parent of the labels and the panel, which were created
  // as children of the view.
  auto* sideWidget = new QWidget(this);
  sideWidget->setMinimumWidth(280);
  sideWidget->setLayout(side);
  row->addWidget(sideWidget, 1);
}

std::string MarketplaceDetailView::text(std::string_view key) const {
  return localizedString(key, {}, services_.languageCode);
}

// Empty when nobody is signed in; the fetches that take this optional are then sent without a
// token.
std::optional<std::string> MarketplaceDetailView::token() const {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  if (!user) return std::nullopt;
  return user->sessionToken;
}

// Identifies what a permission answer is valid for. A new sign-in gives another token and so
// another key, even for the same model.
std::pair<std::string, std::optional<std::string>> MarketplaceDetailView::permissionKey() const {
  return {model_.id, token()};
}

// Compared afresh at each call. After a session change the old answer stops counting at once,
// without anyone having to clear refreshedFor_.
bool MarketplaceDetailView::permissionsAreCurrent() const {
  return refreshedFor_ && *refreshedFor_ == permissionKey();
}

const std::optional<AppSessionUser>& MarketplaceDetailView::viewer() const {
  return services_.session->currentUser();
}

// Collects the facts that the rules in MarketplaceDetail decide on. It is built anew at each call
// and not stored, so a rule always sees the current flags, permissions and library.
MarketplaceDetail::Situation MarketplaceDetailView::situation() const {
  return {.permissionsCurrent = permissionsAreCurrent(),
          .permissionsFailed = permissionsFailed_,
          .inAdminWorkspace = services_.inAdminWorkspace,
          .reviewingNotice = services_.reviewingNotice,
          .deleting = requests_->deletion,
          .downloading = requests_->download,
          .updatingLike = requests_->like,
          .inLibrary = libraryRecordID().has_value()};
}

bool MarketplaceDetailView::isAdminModerationMode() const {
  return MarketplaceDetail::isModerating(current_, viewer(), situation());
}

void MarketplaceDetailView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Palette changes can arrive before the preview area is built, hence the null check. Icons are
  // pixmaps drawn in the scheme's colours and do not follow the palette by themselves, so the menu
  // and the action row are redrawn.
  if (event->type() != QEvent::PaletteChange || menu_ == nullptr) return;
  refreshOverflowMenu();
  if (!services_.embedsUploadReview && details_ != nullptr && libraryButton_ != nullptr) refreshActionRow();
}

const UI::UiColors& MarketplaceDetailView::colors() const {
  return UI::uiColors(UI::isDarkPalette(palette()));
}

// Searches the downloads for a record that remembers this model's id and returns the first match.
// Without a library, or without a match, the model counts as not downloaded.
std::optional<std::string> MarketplaceDetailView::libraryRecordID() const {
  if (services_.library == nullptr) return std::nullopt;
  for (const SavedModelRecord& record : services_.library->downloads()) {
    if (record.remoteModelID && *record.remoteModelID == current_.id) return record.id.text();
  }
  return std::nullopt;
}

std::string MarketplaceDetailView::shareURL() const {
  return MarketplaceViews::shareURL(services_.webBaseURL, current_);
}

std::string MarketplaceDetailView::legalNoticeURL() const {
  return MarketplaceViews::legalNoticeURL(services_.webBaseURL, current_, services_.languageCode);
}

// Raising the generation makes replies to earlier fetches recognisable: one sent under generation
// 3 finds 4 on arrival and returns without touching anything. The typed moderation reason is not
// part of the reset, and neither are requests in flight, which belong to the shared state.
void MarketplaceDetailView::start() {
  // The per-model state starts over for another model or session.
  ++generation_;
  startedFor_ = permissionKey();
  current_ = model_;
  refreshedFor_.reset();
  permissionsFailed_ = false;
  didLoadPreview_ = false;
  previewError_.reset();
  downloadError_.reset();
  deleteError_.reset();
  reportMessage_.reset();
  selectedReportReason_.reset();
  reportNotes_.clear();
  pendingModeration_.reset();
  snapshotMesh_.reset();
  editorRequested_ = false;
  // An open question was asked about the earlier model or session, so its answer must not be
  // carried out under the new one.
  if (confirmation_) confirmation_->close();
  closeEditor();
  refreshPermissions();
  refresh();
}

// Fetches the model for the current viewer. Until the answer is in, refreshedFor_ is empty, so the
// rules see the permissions as not current.
void MarketplaceDetailView::refreshPermissions() {
  refreshedFor_.reset();
  const auto key = permissionKey();
  const std::uint64_t generation = generation_;
  LifetimeToken alive = lifetime_.token();
  services_.store->fetchModel(
      current_.id, token(), MarketplaceDetail::usesReviewAccess(current_, viewer(), situation()),
      [this, alive, key, generation](std::variant<MarketplaceModel, std::exception_ptr> outcome) {
        // ended() has to be tested first, because the other two conditions read members of a view
        // that may no longer exist. The generation catches a restart since the request, the key a
        // change of session.
        if (alive.ended() || generation != generation_ || key != permissionKey()) return;
        if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
          // The server hides the model from this viewer: the screen leaves it.
          if (isPublisherBlocked(*failure) && close_) close_();
          permissionsFailed_ = true;
          // The preview is still tried when the permissions could not be loaded, so the model can
          // be looked at meanwhile.
          loadPreviewMeshIfNeeded();
          refresh();
          return;
        }
        reviewLockDetected_ = false;
        current_ = std::get<MarketplaceModel>(std::move(outcome));
        refreshedFor_ = key;
        // The mesh is requested only after current_ and refreshedFor_ are set, because
        // usesReviewAccess() decides from them how to ask for it.
        loadPreviewMeshIfNeeded();
        refresh();
      });
}

// didLoadPreview_ is set on success only. A repeated call after a success therefore does nothing,
// while one after a failure clears the error and asks again.
void MarketplaceDetailView::loadPreviewMeshIfNeeded() {
  if (didLoadPreview_) return;
  previewError_.reset();
  const std::uint64_t generation = generation_;
  const std::string id = current_.id;
  LifetimeToken alive = lifetime_.token();
  services_.store->loadPreviewMesh(
      id, token(), MarketplaceDetail::usesReviewAccess(current_, viewer(), situation()),
      [this, alive, generation, id](std::variant<MeshData, std::exception_ptr> outcome) {
        if (alive.ended() || generation != generation_ || current_.id != id) return;
        if (auto* mesh = std::get_if<MeshData>(&outcome); mesh && preview_) {
          // The copy must be taken before the next line moves the mesh into the preview. It is
          // what the editor later gets as its snapshot mesh.
          snapshotMesh_ = *mesh;
          preview_->showPrebuiltPreview(std::move(*mesh));
          didLoadPreview_ = true;
          previewError_.reset();
        } else {
          // Reached on a failed load and also when there is no preview pipeline to show the mesh.
          // didLoadPreview_ stays false, so the retry button works.
          previewError_ = text("market.detail.previewError");
        }
        refresh();
      });
  refresh();
}

void MarketplaceDetailView::retryPreviewLoad() { loadPreviewMeshIfNeeded(); }

void MarketplaceDetailView::toggleScaleEnvironment() {
  if (preview_) preview_->setScaleEnvironmentEnabled(!preview_->isScaleEnvironmentEnabled());
  refresh();
}

void MarketplaceDetailView::toggleFavorite() {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  // Nothing is sent while signed out, while an earlier like is in flight or without the
  // permission. A quick double click therefore sends one request, not a like followed by an
  // unlike.
  if (!user || requests_->like || !current_.permissions.canLike) return;
  requests_->like = true;
  refresh();
  // Asks for the opposite of the state now shown. The heart and the count change only when the
  // answer brings the updated model; until then the old values stay.
  services_.store->toggleLike(
      current_.id, !current_.viewerHasLiked, user->sessionToken,
      replyTo<std::variant<MarketplaceModel, std::exception_ptr>>(
          requests_, &MarketplaceDetailRequests::like, [](MarketplaceDetailView& screen, const auto& outcome) {
            // The answer is for the model it was asked about. If the screen that receives it shows
            // another one, its current_ is left alone.
            if (auto* model = std::get_if<MarketplaceModel>(&outcome); model && model->id == screen.current_.id) {
              screen.current_ = *model;
            } else if (std::holds_alternative<std::exception_ptr>(outcome) && screen.services_.showWarning) {
              screen.services_.showWarning(screen.text("favorites.updateFailed"), 5);
            }
            screen.refresh();
          }));
}

void MarketplaceDetailView::downloadToLibrary() {
  // A copy, so the download runs for the account that asked even if the session changes in the
  // meantime.
  const std::optional<AppSessionUser> expected = services_.session->currentUser();
  if (!expected || expected->role == AppUserRole::guest || expected->isGuest) {
    downloadError_ = text("market.detail.signInRequired");
    // Guests and signed-out viewers cannot download. Besides the message the settings are opened,
    // and nothing is sent.
    if (services_.setShowSettings) services_.setShowSettings(true);
    refresh();
    return;
  }
  if (requests_->download) return;
  requests_->download = true;
  refresh();
  services_.store->downloadModel(
      current_.id, SavedModelSource::marketplace, *expected,
      replyTo<std::variant<SavedModelRecord, std::exception_ptr>>(
          requests_, &MarketplaceDetailRequests::download,
          [userID = expected->userID](MarketplaceDetailView& screen, const auto& outcome) {
            // A result for an account that is no longer signed in says nothing.
            const std::optional<AppSessionUser>& now = screen.services_.session->currentUser();
            // Compares the account and not the token, so a renewed session of the same user still
            // gets the result.
            if (now && now->userID == userID) {
              if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
                // A cancelled download is no failure worth a message, so the earlier error text,
                // if there is one, stays as it was.
                if (!isCancellation(*failure)) {
                  screen.downloadError_ =
                      failureText(*failure, screen.services_.languageCode, "market.detail.downloadError");
                }
              } else {
                screen.downloadError_.reset();
              }
            }
            screen.refresh();
          }));
}

void MarketplaceDetailView::shareLink() {
  if (services_.shareText) services_.shareText(shareURL());
}

// Keeps at most one question open: an earlier one is closed first and deletes itself. open()
// returns at once, so callers connect their buttons before handing the box over and carry on in
// those handlers.
void MarketplaceDetailView::openConfirmation(QMessageBox* box) {
  if (confirmation_) confirmation_->close();
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  confirmation_ = box;
  box->open();
}

void MarketplaceDetailView::requestDelete() {
  const std::string& code = services_.languageCode;
  auto* box = new QMessageBox(QMessageBox::Warning, UI::localized("market.detail.deletePrompt", code),
                              UI::localized("market.detail.deletePrompt", code), QMessageBox::NoButton,
                              this);
  box->setInformativeText(UI::localized("market.detail.deleteMessage", code));
  QPushButton* remove = box->addButton(UI::localized("delete", code), QMessageBox::DestructiveRole);
  box->addButton(UI::localized("cancel", code), QMessageBox::RejectRole);
  // The empty callback marks a deletion that no editor is waiting for.
  connect(remove, &QPushButton::clicked, this, [this] { deleteFromMarketplace({}); });
  openConfirmation(box);
}

// Deletes the model for both the menu's confirmation and the editor. The editor passes `done` and
// waits for it, so each early return below reports false instead of leaving it waiting.
void MarketplaceDetailView::deleteFromMarketplace(std::function<void(bool)> done) {
  const auto finish = [done](bool deleted) {
    if (done) done(deleted);
  };
  // A second call while a deletion is running is answered with false and does not disturb the
  // first.
  if (requests_->deletion) return finish(false);
  // A moderator who deletes someone else's model says why; the owner need not.
  if (!MarketplaceDetail::isOwner(current_, viewer()) && !MarketplaceAdmin::isModerationReasonValid("remove", moderationReason_)) {
    deleteError_ = text("moderation.reason.required");
    refresh();
    return finish(false);
  }
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  if (!user) {
    deleteError_ = ClientError(ClientError::Kind::missingSession).description(services_.languageCode);
    refresh();
    return finish(false);
  }
  requests_->deletion = true;
  refresh();
  const std::string token = user->sessionToken;
  // The callback captures the shared requests, the store and the token but not the view, so the
  // follow-up steps run even if the screen goes before the server answers.
  services_.store->deleteModel(
      current_.id, moderationReason_, token,
      [requests = requests_, store = services_.store, token, done](std::variant<bool, std::exception_ptr> outcome) {
        if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
          // replyTo() gives a callback, which is called right here with the failure. That way the
          // flag is cleared and the error goes to whichever screen is there now.
          replyTo<std::exception_ptr>(requests, &MarketplaceDetailRequests::deletion,
                                      [done](MarketplaceDetailView& screen, const std::exception_ptr& error) {
                                        screen.deleteError_ =
                                            MarketplaceAdmin::failureText(error, screen.services_.languageCode);
                                        screen.refresh();
                                        if (done) done(false);
                                      })(*failure);
          return;
        }
        // The catalogue behind the screen no longer lists the model when the user comes back to it.
        store->updateSessionToken(token);
        // The reply is sent only when the reload has answered. Until then the deletion flag stays
        // set, so the busy overlay covers the screen through both steps.
        store->reloadCurrentListing(
            true, token,
            [reply = replyTo<bool>(requests, &MarketplaceDetailRequests::deletion,
                                   [done](MarketplaceDetailView& screen, bool) {
                                     screen.deleteError_.reset();
                                     screen.clearModerationReason();
                                     screen.refresh();
                                     if (done) done(true);
                                     // Closing comes last, because it may end this screen. The
                                     // editor's callback has run by then, while the editor still
                                     // exists.
                                     screen.closeAfterRemoval();
                                   })] { reply(true); });
      });
}

void MarketplaceDetailView::clearModerationReason() {
  // What went out with a decision is no draft any more.
  moderationReason_.clear();
  // Either panel can be missing: the review panel exists only in the embedded layout, the other
  // only while the details dialog is open.
  for (MarketplaceModerationPanel* panel : {reviewPanel_, moderationPanel_.data()})
    if (panel != nullptr) panel->setReason({});
}

void MarketplaceDetailView::closeAfterRemoval() {
  if (close_) close_();
}

// Asks before a release or an abuse decision is sent. The details close first, because their
// dialog is window-modal as well and would compete with the question.
void MarketplaceDetailView::requestAdminModeration(const std::string& action) {
  const std::string& code = services_.languageCode;
  closeDetails();
  pendingModeration_ = action;
  const bool abusive = action == "reject_abusive";
  auto* box = new QMessageBox(abusive ? QMessageBox::Warning : QMessageBox::Question,
                              UI::localized("admin.reports.confirm.title", code),
                              UI::localized("admin.reports.confirm.title", code), QMessageBox::NoButton,
                              this);
  // Approving an upload under review publishes it; a release elsewhere closes a report.
  const char* message = action != "release"                ? "admin.reports.confirm.abusive"
                        : services_.onUploadReviewDecision ? "admin.upload.confirmRelease"
                                                           : "admin.reports.confirm.release";
  // With "release", a screen that has an upload review callback asks with the upload text, and one
  // without it with the report text. Any other action gets the abuse text.
  box->setInformativeText(UI::localized(message, code));
  QPushButton* confirm = box->addButton(UI::localized("admin.confirm.action", code),
                                        abusive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
  box->addButton(UI::localized("cancel", code), QMessageBox::RejectRole);
  connect(confirm, &QPushButton::clicked, this, [this, action] {
    pendingModeration_.reset();
    // No removal reason goes along; only a removal has one, and that takes the path through
    // requestRemoval().
    performModeration(action, std::nullopt);
  });
  // However the dialog goes, nothing waits for confirmation any more.
  connect(box, &QDialog::finished, this, [this] { pendingModeration_.reset(); });
  openConfirmation(box);
}

// Offers one button per removal reason, so a single click both picks the reason and confirms the
// removal. Cancel or Escape sends nothing.
void MarketplaceDetailView::requestRemoval() {
  const std::string& code = services_.languageCode;
  closeDetails();
  auto* box = new QMessageBox(QMessageBox::Warning, UI::localized("market.moderation.remove.title", code),
                              UI::localized("market.moderation.remove.title", code),
                              QMessageBox::NoButton, this);
  box->setInformativeText(UI::localized("market.moderation.remove.message", code));
  for (const MarketplaceRemovalReason reason :
       {MarketplaceRemovalReason::copyrightOrLicense, MarketplaceRemovalReason::policyViolation,
        MarketplaceRemovalReason::spamOrMisleading, MarketplaceRemovalReason::otherViolation}) {
    QPushButton* button = box->addButton(UI::localized(titleKey(reason), code), QMessageBox::DestructiveRole);
    connect(button, &QPushButton::clicked, this, [this, reason] { performModeration("remove", reason); });
  }
  box->addButton(UI::localized("cancel", code), QMessageBox::RejectRole);
  openConfirmation(box);
}

// The common last step of all three moderation decisions. It checks the typed reason, sends the
// decision and takes over the model that comes back.
void MarketplaceDetailView::performModeration(const std::string& action,
                                              std::optional<MarketplaceRemovalReason> reason) {
  // Checked before anything is sent, since the rule depends on the action. The message goes into
  // deleteError_, which deletions and moderation decisions share.
  if (!MarketplaceAdmin::isModerationReasonValid(action, moderationReason_)) {
    deleteError_ = text("moderation.reason.required");
    refresh();
    return;
  }
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  // A second decision while one is in flight is dropped without a message; the first one's result
  // will show.
  if (!user || requests_->moderation) return;
  requests_->moderation = true;
  refresh();
  MarketplaceStore::ModerationDecision decision;
  decision.action = action;
  // The reason category belongs to a removal only. The typed note goes along with every action.
  if (action == "remove") decision.reason = reason;
  decision.note = moderationReason_;
  // A decision made while reviewing a notice is marked as independent.
  decision.independent = services_.reviewingNotice;
  const std::string id = current_.id;
  services_.store->moderate(
      id, std::move(decision), user->sessionToken,
      replyTo<std::variant<MarketplaceModel, std::exception_ptr>>(
          requests_, &MarketplaceDetailRequests::moderation,
          [id, action](MarketplaceDetailView& screen, const auto& outcome) {
            // After a failure the typed reason stays in the panel, so the moderator can try again
            // without writing it anew.
            if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
              screen.deleteError_ = MarketplaceAdmin::failureText(*failure, screen.services_.languageCode);
              screen.refresh();
              return;
            }
            // The id from the time of sending guards a screen that has since come to show another
            // model.
            if (screen.current_.id == id) screen.current_ = std::get<MarketplaceModel>(outcome);
            screen.deleteError_.reset();
            screen.clearModerationReason();
            screen.refresh();
            // An upload review takes the decided model (it may replace this screen).
            if (screen.services_.onUploadReviewDecision) {
              // The callback takes precedence over closing, so a removal within an upload review
              // does not also close the screen. Both come after the redraw, since either may end
              // this view.
              screen.services_.onUploadReviewDecision(screen.current_);
            } else if (action == "remove") {
              screen.closeAfterRemoval();
            }
          }));
}

void MarketplaceDetailView::beginEditing() {
  // Covers both phases of opening: the sheet already shown, and the cover still loading for it.
  // Without the second test, two clicks during a slow load would open two editors.
  if (editSheet_ || editorRequested_) return;
  // The editor shows the cover the marketplace shows: the record's bytes, else a load of its
  // address (from the cover cache when the cards had it).
  if (!current_.previewImageURL || !current_.previewImageData.empty()) {
    openEditor(current_.previewImageData);
    return;
  }
  // Serves as a cancel switch too: closeEditor() clears it, and a cover that arrives afterwards
  // opens nothing.
  editorRequested_ = true;
  LifetimeToken alive = lifetime_.token();
  const std::uint64_t generation = generation_;
  services_.store->coverData(
      MarketplaceCoverRequest{*current_.previewImageURL, token()},
      [this, alive, generation](std::variant<std::string, std::exception_ptr> outcome) {
        if (alive.ended() || generation != generation_ || !editorRequested_) return;
        editorRequested_ = false;
        auto* bytes = std::get_if<std::string>(&outcome);
        // A failed load does not block editing. The editor opens with an empty string, which it is
        // later told means no online cover.
        openEditor(bytes != nullptr ? std::move(*bytes) : std::string());
      });
}

// Builds the editor in three layers: the model with its rules and callbacks, the view that draws
// it, and the dialog that holds the view. closeEditor() takes them down in the opposite order.
void MarketplaceDetailView::openEditor(std::string onlineCover) {
  const std::string& code = services_.languageCode;
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  PublishedModelEditorModel::Options options;
  options.canDelete = MarketplaceDetail::editorCanDelete(current_, viewer(), situation());
  options.canManageBoosts = user && user->role == AppUserRole::admin;
  options.hasSnapshotMesh = snapshotMesh_.has_value();
  PublishedModelEditorModel::Services model;
  model.save = [this](PublishedModelEditorModel::Changes changes,
                      PublishedModelEditorModel::Completion<MarketplaceModel> done) {
    // The editor does not talk to the store. Its saves and deletions come through this screen,
    // which knows the session and the requests in flight.
    saveEdits(std::move(changes), std::move(done));
  };
  model.remove = [this](std::function<void(bool)> done) { deleteFromMarketplace(std::move(done)); };
  model.knownTags = [store = services_.store] { return store->knownTags(); };
  model.languageCode = [code] { return code; };
  model.now = [] { return SessionClock::now(); };
  // The editor asks from inside its own handlers: the sheet goes once they have returned.
  model.dismiss = [this] {
    // The draft goes before the sheet is hidden. hide() is used and not reject(), because the
    // rejected handler below would store the pending changes as a draft again.
    Drafts::ofRun().discard(editorDraftKind, current_.id);
    if (editSheet_) editSheet_->hide();
    QTimer::singleShot(0, this, [this] { closeEditor(); });
  };
  editorModel_ = std::make_unique<PublishedModelEditorModel>(current_, reviewLockDetected_, options,
                                                             std::move(model));
  // What Escape left in the editor of this model comes back; its fields show it once built.
  if (const Draft* draft = Drafts::ofRun().find(editorDraftKind, current_.id)) {
    // The pointer form of any_cast gives null when the draft holds no editor state, so such a
    // draft is skipped without an exception.
    if (const auto* kept = std::any_cast<EditorDraft>(&draft->state)) {
      if (kept->first.title) editorModel_->setTitle(*kept->first.title);
      if (kept->first.description) editorModel_->setDescription(*kept->first.description);
      // Title and description are set as if typed; the remaining choices and the half-typed tag
      // are put back together here.
      editorModel_->restoreChoices(kept->first, kept->second);
    }
  }

  PublishedModelEditorView::Services view;
  view.languageCode = code;
  view.picker.catalog = services_.catalog;
  view.picker.conversions = services_.conversions;
  view.picker.uiThread = services_.uiThread;
  view.picker.runner = services_.runner;
  view.picker.capture = services_.captureCover;
  view.snapshotMesh = snapshotMesh_;
  // An empty string stands for a cover that is missing or could not be loaded, and is passed on as
  // no cover.
  view.onlineCover = [bytes = std::move(onlineCover)](const MarketplaceModel&) {
    return bytes.empty() ? std::nullopt : std::optional<std::string>(bytes);
  };
  view.close = [this] {
    if (editSheet_) editSheet_->reject();
  };
  editSheet_ = new QDialog(this);
  editSheet_->setWindowTitle(UI::localized("market.detail.edit", code));
  // As large as the editor likes, within the window less a margin.
  const QSize room = window()->size() - QSize(2 * 24, 2 * 44);
  // A 1000×800 window leaves 952×712 after the margins, and the sheet takes that. A 1400×1000
  // window leaves 1352×912, so the preferred 1120×860 fits. A 600×500 window leaves 552×412, which
  // is raised to the floor of 640×480.
  editSheet_->resize(QSize(1120, 860).boundedTo(room.expandedTo(QSize(640, 480))));
  auto* layout = new QVBoxLayout(editSheet_);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_ = new PublishedModelEditorView(*editorModel_, std::move(view), editSheet_);
  layout->addWidget(editor_);
  connect(editSheet_, &QDialog::rejected, this, [this] {
    // Escape and the window's close keep what was chosen and typed; Cancel, a save and a
    // deletion go through the model's dismissal, which discards it.
    if (editorModel_ != nullptr) {
      // The changes are read here, while the editor's model still exists; the deferred
      // closeEditor() below destroys it.
      Draft draft;
      PublishedModelEditorModel::Changes changes = editorModel_->pendingChanges();
      // The screening consent is given afresh each time the editor opens.
      changes.screeningConfirmed = false;
      // With nothing pending and no tag text the draft's state stays empty, so the next opening
      // finds nothing to restore.
      if (changes != PublishedModelEditorModel::Changes{} || !editorModel_->tagInput().empty()) {
        draft.state = EditorDraft(std::move(changes), editorModel_->tagInput());
      }
      Drafts::ofRun().keep(editorDraftKind, current_.id, std::move(draft));
    }
    // The sheet is still emitting this signal, so deleting it here would destroy it under its own
    // feet. The timer runs once control is back in the event loop, and is dropped if the view goes
    // first.
    QTimer::singleShot(0, this, [this] { closeEditor(); });
  });
  editSheet_->setWindowModality(Qt::WindowModal);
  editSheet_->open();
}

void MarketplaceDetailView::saveEdits(PublishedModelEditorModel::Changes changes,
                                      PublishedModelEditorModel::Completion<MarketplaceModel> done) {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  if (!user) {
    // Answered at once, so the editor can show the failure instead of waiting for a reply that
    // will not come.
    done(std::make_exception_ptr(ClientError(ClientError::Kind::missingSession)));
    return;
  }
  MarketplaceStore::ModelChanges edit;
  edit.title = std::move(changes.title);
  edit.description = std::move(changes.description);
  edit.tags = std::move(changes.tags);
  edit.cover = std::move(changes.cover);
  edit.screeningPermitted = changes.screeningConfirmed;
  edit.boostDurationHours = changes.boostDurationHours;
  // Kept in the shared state and not captured in the reply, so a successor screen can put its own
  // editor's callback in its place. It is taken out before it is called, so it runs once.
  requests_->saved = std::move(done);
  services_.store->update(
      current_, std::move(edit), user->sessionToken,
      replyTo<std::variant<MarketplaceModel, std::exception_ptr>>(
          requests_, nullptr, [](MarketplaceDetailView& screen, const auto& outcome) {
            if (auto* saved = std::get_if<MarketplaceModel>(&outcome)) {
              // The changes are now on the server, so a draft of them would offer them a second
              // time.
              Drafts::ofRun().discard(editorDraftKind, saved->id);
              screen.reviewLockDetected_ = false;
              if (saved->id == screen.current_.id) screen.current_ = *saved;
              screen.refresh();
            }
            // The editor of the moment hears how its save went.
            if (auto done = std::exchange(screen.requests_->saved, {})) done(outcome);
          }));
}

// Also ends an opening that still waits for its cover. Calling it with no editor open is harmless,
// and start() does so each time.
void MarketplaceDetailView::closeEditor() {
  editorRequested_ = false;
  if (editSheet_) {
    // The members are cleared before the sheet is hidden and deleted, so code that runs during
    // either step already sees no open editor. The model goes last, because the editor view holds
    // a reference to it.
    QDialog* sheet = editSheet_;
    editSheet_ = nullptr;
    editor_ = nullptr;
    sheet->hide();
    delete sheet;
  }
  editorModel_.reset();
}

void MarketplaceDetailView::beginReport() {
  reportNotes_.clear();
  selectedReportReason_.reset();
  reportMessage_.reset();
  // Created at the first report and then reused. As a child of the view it is destroyed with it.
  if (reportSheet_ == nullptr) {
    reportSheet_ = new MarketplaceReportSheet(
        services_.languageCode,
        [this] {
          if (services_.openURL) services_.openURL(legalNoticeURL());
        },
        [this] { submitReport(); }, this);
  }
  // Empties the sheet or brings back this model's draft, and clears the error of an earlier
  // attempt.
  reportSheet_->openFor(current_.id);
  refresh();
}

// Checks and sends what the report sheet holds. A missing or guest sign-in gets a message in the
// sheet; the other unmet conditions end the call silently.
void MarketplaceDetailView::submitReport() {
  const std::optional<AppSessionUser>& user = services_.session->currentUser();
  if (!user || user->isGuest) {
    reportMessage_ = text("market.detail.reportSignIn");
    if (reportSheet_) reportSheet_->setErrorMessage(reportMessage_);
    refresh();
    return;
  }
  if (reportSheet_ == nullptr || requests_->report) return;
  const std::optional<MarketplaceReportReason> reason = reportSheet_->selectedReason();
  const std::string notes = reportSheet_->notes();
  // The limit applies to the text as typed, the same text the counter measures. Notes of 1999
  // units followed by two line breaks make 2001 and are refused, although they would be trimmed to
  // 1999 on sending.
  if (!reason || utf16Length(notes) > reasonLimit || !current_.permissions.canReport ||
      current_.viewerHasReported || !permissionsAreCurrent()) {
    return;
  }
  requests_->report = true;
  reportSheet_->setSubmitting(true);
  const std::string token = user->sessionToken;
  // Role and token are remembered from the moment of sending, so the answer is handled for the
  // account that reported.
  const bool admin = user->role == AppUserRole::admin;
  services_.store->report(
      current_.id, *reason, trimWhitespaceAndNewlines(notes), token,
      replyTo<std::variant<MarketplaceHTTPClient::ReportResponse, std::exception_ptr>>(
          requests_, &MarketplaceDetailRequests::report,
          [token, admin](MarketplaceDetailView& screen, const auto& outcome) {
            // Read from the screen that gets the answer, which may be a successor without an open
            // report sheet.
            MarketplaceReportSheet* sheet = screen.reportSheet_;
            // Unlocked before the outcome is looked at. After a failure the sheet stays open with
            // its text and can be sent again or closed.
            if (sheet != nullptr) sheet->setSubmitting(false);
            if (std::holds_alternative<std::exception_ptr>(outcome)) {
              screen.reportMessage_ = screen.text("market.detail.reportError");
              if (sheet != nullptr) sheet->setErrorMessage(screen.reportMessage_);
              screen.refresh();
              return;
            }
            const auto& reply = std::get<MarketplaceHTTPClient::ReportResponse>(outcome);
            if (sheet != nullptr) sheet->accept();
            // The answer carries only the new count and status, so they are applied to the model
            // at hand instead of replacing it.
            screen.current_ = screen.current_.applyingReport(reply.reportCount, reply.moderationStatus);
            screen.reportMessage_ = screen.text(reply.reporterWarning ? "market.report.warning.recentRejected"
                                                                      : "market.detail.reported");
            // A report can push the model into quarantine. Viewers other than administrators then
            // leave the screen, and the listing behind it is reloaded first. An administrator
            // stays on the model.
            if (screen.current_.moderationStatus == MarketplaceModerationStatus::quarantined && !admin) {
              screen.services_.store->updateSessionToken(token);
              screen.services_.store->reloadCurrentListing(true, token);
              if (screen.close_) screen.close_();
              return;
            }
            screen.refresh();
          }));
}

void MarketplaceDetailView::closeDetails() {
  // The members are cleared before close(), because closing emits finished, whose handler calls
  // this method if the dialog is still registered. With the pointer already null the handler does
  // nothing.
  QDialog* dialog = detailsDialog_;
  detailsDialog_ = nullptr;
  moderationPanel_ = nullptr;
  if (dialog != nullptr) dialog->close();
}

// The screen that answers for the profile is the one that opened it or its successor.
struct PresentedPublisherProfile {
  // Turns null by itself when the screen is destroyed, so the profile's callbacks test it before
  // each use. takeOverProfile() points it at the successor.
  QPointer<MarketplaceDetailView> screen;
  bool closesScreen = false;
};

void MarketplaceDetailView::handleProfileUpdated(const MarketplaceUserProfile& profile) {
  if (!presentedProfile_ || !current_.ownerUserID || profile.id != *current_.ownerUserID) return;
  // Worked out again on every update, so blocking the publisher and then unblocking them leaves
  // the screen open. A viewer with review access keeps the model in view despite a block.
  presentedProfile_->closesScreen =
      profile.viewerHasBlockedPublisher && !MarketplaceDetail::usesReviewAccess(current_, viewer(), situation());
}

bool MarketplaceDetailView::hidesOnProfileClose() const {
  return presentedProfile_ && presentedProfile_->closesScreen;
}

void MarketplaceDetailView::takeOverProfile(std::shared_ptr<PresentedPublisherProfile> profile) {
  presentedProfile_ = std::move(profile);
  if (presentedProfile_) presentedProfile_->screen = this;
}

bool MarketplaceDetailView::isModerating() const { return requests_->moderation; }

// Lets this screen continue the requests of its predecessor. The state it had of its own is
// dropped, and from here on replies are delivered to it.
void MarketplaceDetailView::takeOverRequests(std::shared_ptr<MarketplaceDetailRequests> requests) {
  if (!requests || requests == requests_) return;
  requests_ = std::move(requests);
  requests_->screen = this;
  // The sheets opened again show the requests they sent as in flight.
  if (requests_->report && reportSheet_ != nullptr) reportSheet_->setSubmitting(true);
  // The callback held so far belongs to the predecessor's editor. If this screen has its editor
  // open, that one shows the save as running and hears its outcome.
  if (requests_->saved && editorModel_) requests_->saved = editorModel_->saveInFlight();
  refresh();
  // Comes last because replies that have been waiting can be answered now, and they expect the
  // sheets and flags to be in place.
  requests_->takenOverBy(*this);
}

void MarketplaceDetailView::openModelFromProfile(const MarketplaceModel& model) {
  // The profile has closed itself; the other model opens once control is back in the event loop.
  if (!services_.onOpenMarketplaceModel) return;
  // The callback and the model are copied into the closure, since the reference passed in need not
  // last that long. If this view goes first, the timer is dropped with it.
  QTimer::singleShot(0, this, [open = services_.onOpenMarketplaceModel, model] { open(model); });
}

void MarketplaceDetailView::profileClosed() {
  // Read before the reset in the next line, because the answer is stored in the object that is
  // released there.
  const bool closes = hidesOnProfileClose();
  presentedProfile_.reset();
  if (!closes) return;
  // The profile goes from inside a change of the window: the screen closes after it.
  QTimer::singleShot(0, this, [this] {
    if (close_) close_();
  });
}

std::optional<MarketplaceUserProfile> MarketplaceDetailView::publisherProfile() const {
  if (!current_.ownerUserID || !current_.ownerDisplayName) return std::nullopt;
  // A name such as "  Mia " becomes "Mia". One made only of white space gives no profile, and the
  // details then have no publisher row.
  std::string name = trimWhitespaceAndNewlines(*current_.ownerDisplayName);
  if (name.empty()) return std::nullopt;
  MarketplaceUserProfile profile;
  profile.id = *current_.ownerUserID;
  profile.displayName = std::move(name);
  // The same fixed value for every publisher, so it says nothing about how this one really signs
  // in.
  profile.authProvider = AuthProvider::apple;
  return profile;
}

void MarketplaceDetailView::showDetails() {
  const std::string& code = services_.languageCode;
  // At most one details dialog exists; asking again brings the open one to the front and keeps
  // what was typed in it.
  if (detailsDialog_) {
    detailsDialog_->raise();
    return;
  }
  detailsDialog_ = new QDialog(this);
  QDialog& dialog = *detailsDialog_;
  dialog.setAttribute(Qt::WA_DeleteOnClose);
  dialog.setWindowTitle(UI::localized("model.detail.details", code));
  dialog.resize(440, 340);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);
  auto* title = plainLabel(&dialog);
  title->setText(qt(current_.title));
  title->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont font = title->font();
  font.setWeight(QFont::Bold);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  title->setFont(font);
  column->addWidget(title);
  // Decided when the dialog opens. refresh() later fills the panel or closes the dialog, but adds
  // no panel to one that is already open.
  if (isAdminModerationMode()) {
    MarketplaceModerationPanel::Setup setup;
    setup.languageCode = code;
    setup.reviewingNotice = services_.reviewingNotice;
    setup.reasonChanged = [this](const std::string& reason) { moderationReason_ = reason; };
    setup.requestDecision = [this](const std::string& action) { requestAdminModeration(action); };
    setup.requestRemoval = [this] { requestRemoval(); };
    moderationPanel_ = new MarketplaceModerationPanel(std::move(setup), &dialog);
    // Brings back what was typed in an earlier opening, since the panel is new each time.
    moderationPanel_->setReason(moderationReason_);
    column->addWidget(moderationPanel_);
  }
  if (const auto publisher = publisherProfile()) {
    // The publisher row: opening the profile closes the details.
    auto* row = new QPushButton(qt(publisher->displayName), &dialog);
    row->setObjectName("detail.publisherRow");
    row->setFlat(true);
    row->setIcon(UI::symbolIcon("person.crop.circle", colors().accent, 16));
    connect(row, &QPushButton::clicked, &dialog, [this, profile = *publisher] {
      // Closing only schedules the dialog's deletion, so this handler and the profile it captured
      // remain valid to the end of the call.
      closeDetails();
      if (!services_.openPublisherProfile) return;
      // The profile may outlive this screen (a page built again in another language or
      // scheme): its answers reach the screen that holds it at that moment, and none once no
      // screen does.
      auto presented = std::make_shared<PresentedPublisherProfile>(PresentedPublisherProfile{.screen = this});
      // The screen and the three callbacks share this object. That is how the screen can later
      // redirect the callbacks to a successor.
      presentedProfile_ = presented;
      services_.openPublisherProfile(
          profile, {.updated =
                        [presented](const MarketplaceUserProfile& updated) {
                          if (presented->screen) presented->screen->handleProfileUpdated(updated);
                        },
                    .modelChosen =
                        [presented](const MarketplaceModel& model) {
                          if (presented->screen) presented->screen->openModelFromProfile(model);
                        },
                    .closed =
                        [presented] {
                          if (presented->screen) presented->screen->profileClosed();
                        }});
    });
    column->addWidget(row, 0, Qt::AlignLeft);
  }
  if (!trimWhitespaceAndNewlines(current_.description).empty() || !current_.tags.empty()) {
    auto* box = plainLabel(&dialog);
    box->setWordWrap(true);
    std::string shown = trimWhitespaceAndNewlines(current_.description).empty() ? "" : current_.description;
    std::string tags;
    for (const std::string& tag : current_.tags) tags += (tags.empty() ? "" : " · ") + tag;
    // The line break is added only between two parts that both exist. "Castle" with the tags a and
    // b gives "Castle", a line break and "a · b"; a blank description gives just "a · b".
    box->setText(qt(shown + (!shown.empty() && !tags.empty() ? "\n" : "") + tags));
    column->addWidget(box);
  }
  auto* uploaded = plainLabel(&dialog);
  uploaded->setForegroundRole(QPalette::PlaceholderText);
  uploaded->setText(UI::localized("market.detail.uploadedAt", code) + " " +
                    qt(formattedDate(current_.createdAt, true, code)));
  column->addWidget(uploaded);
  column->addStretch(1);
  auto* close = new QPushButton(UI::localized("close", code), &dialog);
  // Escape goes through the button and so through accept(); the finished handler runs whichever
  // way the dialog ends.
  close->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  connect(&dialog, &QDialog::finished, this, [this, shown = &dialog] {
    // The comparison keeps a late signal from an old dialog from closing one that was opened after
    // it.
    if (detailsDialog_ == shown) closeDetails();
  });
  dialog.setWindowModality(Qt::WindowModal);
  // Fills a new moderation panel with the model before the dialog becomes visible.
  refresh();
  dialog.open();
}

// Draws the whole screen from the current fields. Methods that change state set their fields and
// then call this, so it must give the same result however often it runs.
void MarketplaceDetailView::refresh() {
  const std::string& code = services_.languageCode;
  title_->setText(qt(current_.title));
  title_->setToolTip(qt(current_.title));
  // The embedded layout has no size line.
  if (sizeLine_) {
    sizeLine_->setText(qt(statsSummaryLine(current_.totalBlocks, current_.blockHeight,
                                           current_.blockWidthCross, current_.blockLength, code) +
                          " • " + text("saved.commands") + ": " +
                          makeNumberFormatter(code).format(current_.totalCommands)));
  }
  refreshPreviewStatus();
  refreshLikeButton();
  refreshOverflowMenu();

  std::string messages;
  // Download, deletion and report messages are joined in this order, one per line, leaving out
  // those that are not set.
  for (const auto* line : {&downloadError_, &deleteError_, &reportMessage_}) {
    if (*line) messages += (messages.empty() ? "" : "\n") + **line;
  }
  messages_->setText(qt(messages));
  // Red as soon as a download or deletion error is among the lines; a report message alone keeps
  // the normal colour.
  messages_->setStyleSheet(downloadError_ || deleteError_ ? "QLabel { color: #d70015; }" : "");
  if (services_.embedsUploadReview) {
    refreshReviewArea(messages);
  } else {
    refreshActionRow();
  }
  const bool moderating = isAdminModerationMode();
  if (moderationPanel_) {
    if (moderating) {
      moderationPanel_->setModel(current_);
      moderationPanel_->setMessages(messages, downloadError_ || deleteError_);
    } else {
      // Released: the ordinary details are shown the next time.
      closeDetails();
    }
  }
  // Deletion and moderation block the whole content. Only a deletion puts a text on the overlay.
  busy_->setBusy(requests_->deletion || requests_->moderation,
                 requests_->deletion ? std::optional(UI::localized("market.detail.deleting", code)) : std::nullopt);
}

void MarketplaceDetailView::refreshPreviewStatus() {
  const std::string& code = services_.languageCode;
  if (preview_) {
    host_->show(preview_->scene(), preview_->modelNode(), preview_->sceneRevision());
  }
  // An error comes before loading, and loading before building. If none applies the old text
  // remains, but the visibility below uses the same three conditions and hides the label.
  if (previewError_) {
    previewStatus_->setText(UI::localized("market.detail.previewUnavailable", code) + "\n" +
                            qt(*previewError_));
  } else if (!didLoadPreview_) {
    previewStatus_->setText(UI::localized("market.detail.loadingPreview", code));
  } else if (preview_ && preview_->isBuildingPreview()) {
    previewStatus_->setText(UI::localized("saved.previewLoading", code));
  }
  previewStatus_->setVisible(previewError_ || !didLoadPreview_ ||
                             (preview_ && preview_->isBuildingPreview()));
  retry_->setVisible(previewError_.has_value());
  // The scale surroundings make sense only around a model that is actually shown.
  environment_->setVisible(didLoadPreview_ && !previewError_);
  const bool environmentOn = preview_ && preview_->isScaleEnvironmentEnabled();
  environment_->setIcon(UI::symbolIcon(environmentOn ? "leaf.fill" : "leaf", Qt::white, 16));
}

void MarketplaceDetailView::refreshLikeButton() {
  const std::string& code = services_.languageCode;
  const QColor heart = current_.viewerHasLiked ? QColor(255, 59, 48) : QColor(Qt::white);
  like_->setIcon(UI::symbolIcon(current_.viewerHasLiked ? "heart.fill" : "heart", heart, 18));
  like_->setText(qt(makeNumberFormatter(code).format(current_.likeCount)));
  like_->setAccessibleName(UI::localized(
      current_.viewerHasLiked ? "market.detail.unlike" : "market.detail.like", code));
  like_->setEnabled(MarketplaceDetail::likeEnabled(current_, situation()));
}

// The overflow menu, by the viewer's current permissions, its symbols in the scheme's colours.
void MarketplaceDetailView::refreshOverflowMenu() {
  const std::string& code = services_.languageCode;
  QMenu* menu = menu_->menu();
  // Rebuilding from scratch saves comparing old entries with new ones. clear() also deletes the
  // old actions, which belong to the menu.
  menu->clear();
  const MarketplaceDetail::OverflowMenu entries = MarketplaceDetail::overflowMenu(current_, viewer(), situation());
  for (const MarketplaceDetail::MenuEntry& entry : entries.entries) {
    // The handler captures a copy of the entry, because the list it comes from is local to this
    // call while the action lives until the next rebuild.
    QAction* action = menu->addAction(
        UI::symbolIcon(entry.symbol, entry.danger ? colors().danger : colors().text, 16),
        UI::localized(entry.labelKey, code), this, [this, entry] {
          switch (entry.action) {
            case MarketplaceDetail::MenuAction::shareLink: shareLink(); break;
            case MarketplaceDetail::MenuAction::edit: beginEditing(); break;
            case MarketplaceDetail::MenuAction::remove: requestDelete(); break;
            case MarketplaceDetail::MenuAction::report:
              // The rules have already decided for this viewer between the report sheet and the
              // legal notice page.
              if (entry.reportsInApp) {
                beginReport();
              } else if (services_.openURL) {
                services_.openURL(legalNoticeURL());
              }
              break;
          }
        });
    action->setEnabled(entry.enabled);
  }
  menu_->setVisible(entries.visible);
}

void MarketplaceDetailView::refreshActionRow() {
  const std::string& code = services_.languageCode;
  // Labels, symbols, visibility and enabling all come from the one rule result, so they cannot
  // contradict each other.
  const MarketplaceDetail::ActionRow row = MarketplaceDetail::actionRow(current_, viewer(), situation());
  libraryButton_->setText(UI::localized(row.libraryLabelKey, code));
  libraryButton_->setIcon(UI::symbolIcon(row.librarySymbol, Qt::white, 16));
  libraryButton_->setEnabled(row.libraryEnabled);
  libraryButton_->setVisible(row.libraryVisible);
  details_->setText(UI::localized(row.detailsLabelKey, code));
  details_->setIcon(UI::symbolIcon(row.detailsSymbol, colors().accent, 16));
}

void MarketplaceDetailView::refreshReviewArea(const std::string& messages) {
  reviewDescription_->setText(qt(current_.description));
  reviewDescription_->setVisible(!current_.description.empty());
  const MarketplaceDetail::ReviewArea area = MarketplaceDetail::reviewArea(current_, viewer(), situation());
  reviewPanel_->setVisible(area.panelVisible);
  // isVisibleTo() tells whether the panel would show once this view does. isVisible() would be
  // false while the view itself is still hidden, as on the first refresh during construction, and
  // the panel would stay unfilled.
  if (reviewPanel_->isVisibleTo(this)) {
    reviewPanel_->setModel(current_);
    reviewPanel_->setMessages(messages, downloadError_ || deleteError_);
  }
  reviewNote_->setText(area.noteKey.empty() ? QString() : qt(text(area.noteKey)));
  reviewNote_->setVisible(!area.noteKey.empty());
  reviewRetry_->setVisible(area.retryVisible);
  // The panel shows the messages itself.
  messages_->setVisible(!reviewPanel_->isVisibleTo(this) && !messages.empty());
}

}  // namespace Tessaria
