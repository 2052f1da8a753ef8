/*
 * Builds the screen for publishing a saved model and keeps its widgets in step with an
 * UploadScreenModel. The constructor creates the widgets once; user actions call the model, the
 * model's change notice calls refresh(), and refresh() writes the model's state back into the
 * widgets. The refreshing_ flag keeps those writes from returning to the model as user input, and
 * the remembered keys and lists (shownMenu_, shownTags_, shownCoverKey_) spare unchanged parts a
 * rebuild. Progress and the completed resume lie as overlays above the stacked pages, while the
 * cover picker and alerts are separate dialogs that follow the model's state.
 */
#include "marketplace/views/upload_screen_view.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "core/unicode_text.hpp"
#include "localization/localizer.hpp"
#include "localization/text_format.hpp"
#include "localization/views/ui_text.hpp"
#include "marketplace/views/upload_screen_parts.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria {

namespace {

using namespace UploadScreenParts;

// The public-domain dedication's legal code on the licence publisher's site.
constexpr const char* cc0LegalCodeURL = "https://creativecommons.org/publicdomain/zero/1.0/legalcode";

// The scale multiplies the label's inherited point size, so headings follow the user's font
// setting: at 12 points the default of 1.25 gives 15. This needs a font sized in points, since
// pointSizeF() is -1 for one sized in pixels.
QLabel* heading(const QString& text, QWidget* parent, double scale = 1.25) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setWeight(QFont::Bold);
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  return label;
}

// The colour is set as a palette role, not as a fixed value, so the label follows a change of
// palette by itself.
QLabel* secondary(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The order matters here: refresh() touches the pages, both overlays and the cover picker's state,
// so everything must be built before the observer is registered. The model is held by reference
// and must outlive this view.
MarketplaceUploadView::MarketplaceUploadView(UploadScreenModel& model, Services services,
                                             QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);
  content_ = new QStackedWidget(this);
  // The order of these three calls fixes the page numbers that refresh() and shownContent() use: 0
  // is the gate, 1 the empty page and 2 the form.
  content_->addWidget(buildGate());
  content_->addWidget(buildEmpty());
  content_->addWidget(buildForm());
  column->addWidget(content_, 1);
  // The overlays are children of the view but stand in no layout; resizeEvent() gives them their
  // size. They are made after the stacked pages, so they lie above them.
  progress_ = buildProgress();
  resumeCard_ = buildResumeCard();
  // Registered before the initial selection, so a change which that selection reports already
  // reaches the widgets. The closing refresh() fills them even when nothing was reported.
  observation_ = model_.changes().observe([this] { refresh(); });
  model_.applyInitialSelection();
  refresh();
}

// The observer captures this view, so it has to be removed before the view is gone; a later change
// would otherwise call into a destroyed object.
MarketplaceUploadView::~MarketplaceUploadView() { model_.changes().remove(observation_); }

QString MarketplaceUploadView::text(std::string_view key) const {
  return UI::localized(key, services_.languageCode);
}

QWidget* MarketplaceUploadView::buildHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(32, 28, 32, 20);
  row->setSpacing(16);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  texts->addWidget(heading(text("market.upload.desktopTitle"), header, 2.0));
  auto* subtitle = secondary(text("market.upload.desktopSubtitle"), header);
  QFont font = subtitle->font();
  font.setPointSizeF(font.pointSizeF() * 1.15);
  subtitle->setFont(font);
  texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  close_ = new UI::CloseButton(34, header);
  close_->setTitle(text("close"));
  // A close, as Escape: what the form holds stays for the record; only Cancel discards it.
  connect(close_, &QAbstractButton::clicked, this, [this] { model_.close(); });
  row->addWidget(close_, 0, Qt::AlignVCenter);
  return header;
}

QAbstractButton* MarketplaceUploadView::closeButton() const { return close_; }

// This page stands in for the form while the account may not upload. Its title and text start
// empty because the reason comes from the model, and refresh() writes it at each change.
QWidget* MarketplaceUploadView::buildGate() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(14);
  column->addStretch(1);
  auto* symbol = new QLabel(page);
  symbol->setPixmap(UI::symbolIcon("key.fill", palette().color(QPalette::Text), 44).pixmap(44, 44));
  column->addWidget(symbol, 0, Qt::AlignHCenter);
  gateTitle_ = heading({}, page, 1.6);
  column->addWidget(gateTitle_, 0, Qt::AlignHCenter);
  gateText_ = secondary({}, page);
  // Centred lines across the page: a label squeezed to its centre would cut them off.
  gateText_->setAlignment(Qt::AlignCenter);
  column->addWidget(gateText_);
  auto* open = new QPushButton(text("market.auth.openAccount"), page);
  open->setDefault(true);
  open->setMinimumHeight(36);
  connect(open, &QPushButton::clicked, this, [this] {
    // The sheet closes first; the settings panel then opens where the account section lies.
    model_.close();
    // The callback is optional: without one, the button just closes the screen.
    if (services_.openAccountSettings) services_.openAccountSettings();
  });
  column->addWidget(open, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

// Shown when the account may upload but there are no candidates at all. Its texts do not depend on
// the model's state, so refresh() has nothing to write here.
QWidget* MarketplaceUploadView::buildEmpty() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(14);
  column->addStretch(1);
  auto* symbol = new QLabel(page);
  symbol->setPixmap(UI::symbolIcon("arrow.up.right.square", palette().color(QPalette::Text), 44).pixmap(44, 44));
  column->addWidget(symbol, 0, Qt::AlignHCenter);
  column->addWidget(heading(text("market.upload.noModels"), page, 1.6), 0, Qt::AlignHCenter);
  auto* note = secondary(text("market.upload.noModelsDescription"), page);
  note->setAlignment(Qt::AlignCenter);
  column->addWidget(note);
  column->addStretch(1);
  return page;
}

// The action bar is added beside the scrolling area, not into it, so Cancel and Publish stay in
// view however long the form gets.
QWidget* MarketplaceUploadView::buildForm() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QWidget* inner = nullptr;
  // The call creates the page inside the scrolling area and hands it back through inner.
  // layoutForWidth() later reaches that same page as the parent of columns_.
  scroll_ = UI::transparentScrollArea(page, inner);
  // The columns follow the width the scrolling area has, not the window's.
  scroll_->viewport()->installEventFilter(this);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->setContentsMargins(24, 24, 24, 24);
  columns_ = new QWidget(inner);
  columnsLayout_ = new UI::AdaptiveColumnsLayout(24, 464, columns_);
  // The cover card goes in first and the form fields second; layoutForWidth() decides from the
  // available width whether the two stand in columns.
  columnsLayout_->addWidget(buildCoverCard());
  columnsLayout_->addWidget(buildFormColumn());
  innerColumn->addWidget(columns_);
  innerColumn->addStretch(1);
  column->addWidget(scroll_, 1);
  column->addWidget(buildActionBar());
  return page;
}

QWidget* MarketplaceUploadView::buildCoverCard() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* card = new UploadCard(holder);
  card->content()->setSpacing(12);
  card->content()->addWidget(heading(text("market.upload.coverImage"), card));
  cover_ = new CoverImage(card);
  card->content()->addWidget(cover_, 0, Qt::AlignHCenter);
  capture_ = new QPushButton(UI::symbolIcon("square.3.layers.3d.top.filled", palette().color(QPalette::ButtonText), 16),
                             text("market.cover.capture"), card);
  capture_->setDefault(true);
  capture_->setMinimumHeight(36);
  // The click only asks the model for the picker. refreshCover() opens the dialog once the model
  // also has a snapshot grid, which may be at a later refresh.
  connect(capture_, &QPushButton::clicked, this, [this] { model_.openSnapshotPicker(); });
  card->content()->addWidget(capture_);
  column->addWidget(card);
  column->addStretch(1);
  return holder;
}

// The error line is the last item under the cards and takes up room only while refresh() finds an
// error to show.
QWidget* MarketplaceUploadView::buildFormColumn() {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(buildModelCard(holder));
  column->addWidget(buildDetailsCard(holder));
  column->addWidget(buildTagsCard(holder));
  column->addWidget(buildLicenceCard(holder));
  errorLine_ = new UploadStatusLine(holder);
  column->addWidget(errorLine_);
  return holder;
}

// The model to publish, its chooser and its figures.
QWidget* MarketplaceUploadView::buildModelCard(QWidget* parent) {
  auto* modelCard = new UploadCard(parent);
  modelCard->content()->addWidget(heading(text("market.upload.model"), modelCard));
  chooser_ = new QPushButton(modelCard);
  chooser_->setObjectName("uploadModelChooser");
  chooser_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  chooser_->setMinimumHeight(58);
  // The menu starts empty, and refreshChooser() fills it. A button that has a menu opens it on a
  // press, so no clicked handler is needed.
  chooser_->setMenu(new QMenu(chooser_));
  chooser_->setStyleSheet(
      "#uploadModelChooser { border-radius: 12px; border: 1px solid rgba(10,132,255,0.38);"
      " background: rgba(128,128,128,0.08); }"
      " #uploadModelChooser::menu-indicator { image: none; width: 0; }");
  {
    // The label: title and state on the left, "Change" and the chevrons on the right.
    auto* row = new QHBoxLayout(chooser_);
    // The button carries no text of its own: this layout lies on the button itself and places
    // three labels on it, which allows two lines on the left and a hint on the right.
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    chooserTitle_ = new QLabel(chooser_);
    QFont titleFont = chooserTitle_->font();
    titleFont.setWeight(QFont::DemiBold);
    chooserTitle_->setFont(titleFont);
    chooserState_ = new QLabel(chooser_);
    QFont small = chooserState_->font();
    small.setWeight(QFont::DemiBold);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    chooserState_->setFont(small);
    texts->addWidget(chooserTitle_);
    texts->addWidget(chooserState_);
    row->addLayout(texts, 1);
    auto* change = new QLabel(text("market.upload.changeModel") + QString::fromUtf8("  \u2195"), chooser_);
    change->setFont(small);
    change->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(change);
    for (QWidget* label : {static_cast<QWidget*>(chooserTitle_), static_cast<QWidget*>(chooserState_),
                           static_cast<QWidget*>(change)}) {
      // Without this, the labels would take the mouse events that fall on them, and a press on the
      // title would not open the menu.
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  modelCard->content()->addWidget(chooser_);
  metrics_ = new CompactMetrics(modelCard);
  modelCard->content()->addWidget(metrics_, 0, Qt::AlignLeft);
  return modelCard;
}

// The title and the optional description.
QWidget* MarketplaceUploadView::buildDetailsCard(QWidget* parent) {
  auto* details = new UploadCard(parent);
  auto* titleHeading = heading(text("market.upload.title"), details, 1.0);
  details->content()->addWidget(titleHeading);
  title_ = new QLineEdit(details);
  title_->setPlaceholderText(text("market.upload.title"));
  title_->setMinimumHeight(34);
  // textEdited fires for the user's typing but not for setText(), so refresh() can write the field
  // without the value coming back here. That is why this handler needs no refreshing_ test.
  connect(title_, &QLineEdit::textEdited, this, [this](const QString& value) {
    model_.setTitle(value.toStdString());
  });
  details->content()->addWidget(title_);
  details->content()->addSpacing(4);
  details->content()->addWidget(heading(text("market.upload.descriptionOptional"), details, 1.0));
  description_ = new QPlainTextEdit(details);
  // Tab moves on to the next field; no tab character reaches the text.
  description_->setTabChangesFocus(true);
  description_->setPlaceholderText(text("market.upload.descriptionOptional"));
  const int line = description_->fontMetrics().lineSpacing();
  // The height lies between two and three lines of text plus 16 pixels: with a line spacing of 18
  // the field is 52 to 70 pixels high, and longer text scrolls inside it.
  description_->setMinimumHeight(2 * line + 16);
  description_->setMaximumHeight(3 * line + 16);
  // textChanged, unlike QLineEdit's textEdited, also fires for setPlainText(). The refreshing_
  // test keeps a text that came from the model from being sent back to it.
  connect(description_, &QPlainTextEdit::textChanged, this, [this] {
    if (!refreshing_) model_.setDescription(description_->toPlainText().toStdString());
  });
  details->content()->addWidget(description_);
  return details;
}

// The tag field, its button and the tags chosen.
QWidget* MarketplaceUploadView::buildTagsCard(QWidget* parent) {
  auto* tags = new UploadCard(parent);
  tags->content()->addWidget(heading(text("market.upload.tags"), tags));
  auto* inputRow = new QHBoxLayout;
  inputRow->setSpacing(10);
  tagField_ = new QLineEdit(tags);
  tagField_->setPlaceholderText(text("market.upload.tagPlaceholder"));
  tagField_->setMinimumHeight(34);
  // The model is told at every edit, so it already holds the typed text when Return or the button
  // calls addTypedTag(), which takes no argument.
  connect(tagField_, &QLineEdit::textEdited, this, [this](const QString& value) {
    model_.setTagInput(value.toStdString());
  });
  // Return does not pass through the button, so the button's disabled state does not stop it;
  // addTypedTag() is called for whatever the field holds.
  connect(tagField_, &QLineEdit::returnPressed, this, [this] { model_.addTypedTag(); });
  inputRow->addWidget(tagField_, 1);
  addTag_ = new QPushButton(text("add"), tags);
  addTag_->setAccessibleName(text("add"));
  connect(addTag_, &QPushButton::clicked, this, [this] { model_.addTypedTag(); });
  inputRow->addWidget(addTag_);
  tags->content()->addLayout(inputRow);
  tagRow_ = new TagRow(tags);
  tags->content()->addWidget(tagRow_);
  noTags_ = secondary(text("market.upload.noTags"), tags);
  tags->content()->addWidget(noTags_);
  return tags;
}

// The licence consent and the button that explains it.
QWidget* MarketplaceUploadView::buildLicenceCard(QWidget* parent) {
  auto* licence = new UploadCard(parent);
  auto* licenceRow = new QHBoxLayout;
  licenceRow->setSpacing(12);
  consent_ = new QCheckBox(licence);
  auto* summary = new QLabel(text("market.upload.licenseSummary"), licence);
  summary->setWordWrap(true);
  // The checkbox has no text of its own, because a checkbox label cannot wrap. The buddy relation
  // links the wrapped summary to it for assistive technology.
  summary->setBuddy(consent_);
  // toggled also fires when refresh() calls setChecked(), so the flag again separates the user's
  // click from the model's own value.
  connect(consent_, &QCheckBox::toggled, this, [this](bool on) {
    if (!refreshing_) model_.setLicenseConfirmed(on);
  });
  licenceRow->addWidget(consent_, 0, Qt::AlignTop);
  licenceRow->addWidget(summary, 1);
  info_ = new QToolButton(licence);
  info_->setIcon(UI::symbolIcon("questionmark.circle", palette().color(QPalette::Text), 20));
  info_->setAutoRaise(true);
  info_->setMinimumSize(28, 28);
  info_->setToolTip(text("market.upload.licenseInfoToggle"));
  info_->setAccessibleName(text("market.upload.licenseInfoToggle"));
  connect(info_, &QToolButton::clicked, this, [this] { showLicenseDetails(); });
  licenceRow->addWidget(info_, 0, Qt::AlignTop);
  licence->content()->addLayout(licenceRow);
  return licence;
}

QWidget* MarketplaceUploadView::buildActionBar() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(24, 12, 24, 12);
  row->setSpacing(12);
  row->addStretch(1);
  cancel_ = new QPushButton(UI::symbolIcon("xmark", palette().color(QPalette::Text), 14), text("cancel"), bar);
  cancel_->setFixedWidth(150);
  cancel_->setMinimumHeight(36);
  // Unlike the close button in the header, this calls cancel(), which gives up what the form
  // holds.
  connect(cancel_, &QPushButton::clicked, this, [this] { model_.cancel(); });
  row->addWidget(cancel_);
  publish_ = new QPushButton(UI::symbolIcon("arrow.up.right", palette().color(QPalette::ButtonText), 14),
                             text("market.upload.uploadNow"), bar);
  publish_->setFixedWidth(190);
  publish_->setMinimumHeight(36);
  publish_->setDefault(true);
  connect(publish_, &QPushButton::clicked, this, [this] { model_.upload(); });
  row->addWidget(publish_);
  return bar;
}

// While visible, the backdrop covers the header and the pages, so mouse clicks do not reach the
// controls beneath. It starts hidden, and refreshOverlays() shows it.
QWidget* MarketplaceUploadView::buildProgress() {
  // A backdrop over the whole screen with the card in its centre.
  auto* backdrop = new QWidget(this);
  backdrop->setObjectName("uploadBackdrop");
  // Lets a plain QWidget paint the background its style sheet gives it; the rule names the object,
  // so the card inside does not inherit the dimming.
  backdrop->setAttribute(Qt::WA_StyledBackground);
  backdrop->setStyleSheet("#uploadBackdrop { background: rgba(0,0,0,56); }");
  auto* centre = new QVBoxLayout(backdrop);
  auto* card = new QFrame(backdrop);
  card->setObjectName("uploadProgressCard");
  card->setStyleSheet(
      "#uploadProgressCard { background: palette(window); border-radius: 18px;"
      " border: 1px solid rgba(128,128,128,0.2); }");
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(14);
  column->addWidget(new UI::LoadingIndicator(std::nullopt, 28, card), 0, Qt::AlignHCenter);
  progressText_ = new QLabel(card);
  progressText_->setAlignment(Qt::AlignCenter);
  progressText_->setWordWrap(true);
  // This limit is also read by refreshOverlays(), which widens the label to its longest line but
  // not beyond this value.
  progressText_->setMaximumWidth(380);
  QFont font = progressText_->font();
  font.setWeight(QFont::DemiBold);
  progressText_->setFont(font);
  column->addWidget(progressText_);
  centre->addStretch(1);
  centre->addWidget(card, 0, Qt::AlignHCenter);
  centre->addStretch(1);
  backdrop->hide();
  return backdrop;
}

// An opaque page over the whole view, shown when a resumed upload has completed. It fills its own
// background because the pages behind it are meant to disappear, not to shine through.
QWidget* MarketplaceUploadView::buildResumeCard() {
  auto* cardPage = new QWidget(this);
  cardPage->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(cardPage);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addStretch(1);
  resumeHeading_ = heading({}, cardPage, 1.0);
  column->addWidget(resumeHeading_, 0, Qt::AlignHCenter);
  resumeCover_ = new CoverImage(cardPage, 12);
  resumeCover_->setFixedSize(80, 80);
  resumeCover_->setAccessibleName(text("market.upload.coverImage"));
  column->addWidget(resumeCover_, 0, Qt::AlignHCenter);
  resumeText_ = new QLabel(cardPage);
  resumeText_->setAlignment(Qt::AlignCenter);
  resumeText_->setWordWrap(true);
  // The title, description and tags come from the submission, so they are shown literally; in its
  // default mode a QLabel would render text that looks like markup as rich text.
  resumeText_->setTextFormat(Qt::PlainText);
  column->addWidget(resumeText_);
  auto* close = new QPushButton(text("close"), cardPage);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, [this] { model_.closeCompletedResume(); });
  column->addWidget(close, 0, Qt::AlignHCenter);
  column->addStretch(1);
  cardPage->hide();
  return cardPage;
}

// A popup closes at a click outside it, and the delete-on-close attribute then frees it. No member
// keeps a pointer, and a further click on the button builds a new one.
void MarketplaceUploadView::showLicenseDetails() {
  auto* popover = new QDialog(this, Qt::Popup);
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->setFixedWidth(380);
  auto* column = new QVBoxLayout(popover);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->addWidget(heading(text("market.upload.licenseInfoToggle"), popover, 1.0), 1);
  auto* close = new UI::CloseButton(34, popover);
  close->setTitle(text("close"));
  connect(close, &QAbstractButton::clicked, popover, &QDialog::close);
  header->addWidget(close);
  column->addLayout(header);
  for (const char* key : {"market.upload.licenseConfirmationTitle", "market.upload.licenseConfirmation"}) {
    auto* label = new QLabel(text(key), popover);
    label->setWordWrap(true);
    column->addWidget(label);
  }
  column->addWidget(secondary(text("market.upload.publishHint"), popover));
  // Both parts are escaped before they go into the markup, so an ampersand in a translated title
  // or in a URL does not break the link.
  const auto link = [&](const QString& title, const QString& address) {
    auto* label = new QLabel("<a href=\"" + address.toHtmlEscaped() + "\">" + title.toHtmlEscaped() + "</a>", popover);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    column->addWidget(label);
  };
  link(text("market.upload.cc0LegalCode"), cc0LegalCodeURL);
  link(text("legal.terms"),
       qs(UI::legalPageURL(UI::LegalPage::terms, services_.languageCode, services_.webBase)));
  // The size must be settled first, as the position is worked out from it. The popover's bottom
  // right corner meets the button's top right corner: a button 28 wide at global (900, 700) and a
  // popover of 380 by 300 give (928, 700) minus (380, 300), so the top left corner lies at (548,
  // 400).
  popover->adjustSize();
  popover->move(info_->mapToGlobal(QPoint(info_->width(), 0)) - QPoint(popover->width(), popover->height()));
  popover->show();
}

int MarketplaceUploadView::shownContent() const { return content_->currentIndex(); }
// isHidden() reports whether the overlay itself was hidden, whereas isVisible() would also be
// false as long as the window around it is not shown.
bool MarketplaceUploadView::showsProgress() const { return !progress_->isHidden(); }
bool MarketplaceUploadView::showsCompletedResume() const { return !resumeCard_->isHidden(); }
bool MarketplaceUploadView::usesColumns() const { return columnsLayout_->usesColumns(); }
QString MarketplaceUploadView::progressText() const { return progressText_->text(); }

// The overlays stand in no layout, so they must be stretched over the view by hand at every
// resize.
void MarketplaceUploadView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  progress_->setGeometry(rect());
  resumeCard_->setGeometry(rect());
  layoutForWidth();
}

// The viewport can change width while the view does not, for instance when the vertical scroll bar
// appears, and then resizeEvent() is not called. The event is only watched: it still goes on to
// the viewport.
bool MarketplaceUploadView::eventFilter(QObject* watched, QEvent* event) {
  if (scroll_ != nullptr && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
    layoutForWidth();
  }
  return QWidget::eventFilter(watched, event);
}

void MarketplaceUploadView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // paintEvent() picks its colours by the palette, so a switch between light and dark needs a
  // repaint.
  if (event->type() == QEvent::PaletteChange) update();
}

void MarketplaceUploadView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  if (UI::isDarkPalette(palette())) {
    gradient.setColorAt(0, QColor::fromRgbF(0.10f, 0.10f, 0.11f));
    gradient.setColorAt(1, QColor::fromRgbF(0.14f, 0.14f, 0.16f));
  } else {
    gradient.setColorAt(0, QColor::fromRgbF(0.97f, 0.97f, 0.98f));
    gradient.setColorAt(1, QColor::fromRgbF(0.91f, 0.92f, 0.94f));
  }
  painter.fillRect(rect(), gradient);
}

void MarketplaceUploadView::layoutForWidth() {
  // Without a scrolling area there is no width to go by, so nothing is laid out.
  if (scroll_ == nullptr) return;
  const double width = scroll_->viewport()->width();
  const bool wide = uploadUsesColumns(width);
  columnsLayout_->setUsesColumns(wide);
  const int padding = wide ? 24 : 16;
  // The parent of columns_ is the scrolled page, whose margins shrink from 24 to 16 once the
  // columns are given up.
  columns_->parentWidget()->layout()->setContentsMargins(padding, padding, padding, padding);
  // The cover is square, capped at 440 pixels and cut to whole pixels: a computed side of 312.7
  // gives 312, and one of 500 gives 440.
  const int side = static_cast<int>(std::min(440.0, uploadCoverSide(width)));
  // Comparing first also ends a possible loop: a larger cover can bring up the scroll bar, which
  // narrows the viewport and leads back here through eventFilter(). The work stops as soon as the
  // side stays the same.
  if (cover_->width() != side) {
    cover_->setFixedSize(side, side);
    // The columns and the scrolling page take the new height at once, not a resize later.
    columnsLayout_->invalidate();
    columns_->updateGeometry();
    columns_->parentWidget()->layout()->activate();
    columns_->parentWidget()->adjustSize();
  }
}

// Writes the whole model state into the widgets and may run at any change, so each step has to
// bear repetition. The overlays and alerts come last, after the flag is cleared, as they write to
// none of the guarded fields.
void MarketplaceUploadView::refresh() {
  refreshing_ = true;
  // The account is tested first, so the gate wins even when there are no candidates. An account
  // that may upload sees page 1 while byID is empty and page 2 otherwise.
  const int shown = !model_.accountAllowsUpload() ? 0 : model_.candidates().byID.empty() ? 1 : 2;
  content_->setCurrentIndex(shown);
  gateTitle_->setText(qs(model_.gateTitle()));
  gateText_->setText(qs(model_.gateDescription()));
  const bool uploading = model_.isUploading();
  close_->setEnabled(!uploading);
  cancel_->setEnabled(!uploading);
  publish_->setEnabled(model_.canUpload());
  capture_->setEnabled(model_.canCaptureCover());
  capture_->setText(model_.isLoadingSnapshotGrid() ? text("market.cover.capture") + QString::fromUtf8(" …")
                                                   : text("market.cover.capture"));
  // Written only on a difference: setText() moves the cursor to the end, so rewriting the same
  // text after each keystroke would disturb typing in the middle of a word. The description and
  // the tag field are compared for the same reason.
  if (title_->text().toStdString() != model_.title()) title_->setText(qs(model_.title()));
  if (description_->toPlainText().toStdString() != model_.description()) {
    description_->setPlainText(qs(model_.description()));
  }
  if (tagField_->text().toStdString() != model_.tagInput()) tagField_->setText(qs(model_.tagInput()));
  addTag_->setEnabled(canAddTypedTag(model_.tagInput()));
  consent_->setChecked(model_.licenseConfirmed());
  const auto error = model_.errorLine();
  errorLine_->setVisible(error.has_value());
  if (error) errorLine_->setMessage(qs(*error));
  refreshChooser();
  refreshCover();
  refreshTags();
  refreshing_ = false;
  refreshOverlays();
  refreshAlerts();
}

// Sets the chooser's label at every call, but rebuilds the menu only when its content has changed.
// Both ways out pass through refreshMetrics(), because the selection can change while the lists
// stay the same.
void MarketplaceUploadView::refreshChooser() {
  const SavedModelRecord* shown = model_.chooserRecord();
  chooserTitle_->setText(shown ? qs(shown->title) : text("market.upload.noModels"));
  chooserState_->setVisible(shown != nullptr);
  if (shown) {
    using Check = UploadScreenModel::UploadCheck;
    const Check check = model_.uploadCheck();
    // This must agree with the choice of text below, where being no candidate comes before a
    // running check, and that before a failed one. Whatever remains, including a check in some
    // other state, counts as ready and gets the success colour.
    const bool ready = shown->isUploadCandidate() && check != Check::checking && check != Check::failed;
    chooserState_->setText(!shown->isUploadCandidate() ? qs(model_.shortUnavailableReason(*shown))
                           : check == Check::checking  ? text("market.upload.checkingShort")
                           : check == Check::failed    ? text("market.upload.cannotPublishShort")
                                                       : QString::fromUtf8("\u2713 ") + text("market.upload.readyShort"));
    // The local copy hides the method of the same name, hence this->palette() in the lines below.
    QPalette palette = chooserState_->palette();
    palette.setColor(QPalette::WindowText, ready ? UI::uiColors(UI::isDarkPalette(this->palette())).success
                                                 : this->palette().color(QPalette::PlaceholderText));
    chooserState_->setPalette(palette);
  }
  const UploadCandidates& candidates = model_.candidates();
  // The menu is made again only when the lists change, not at every keystroke.
  // A candidate that its check found cannot be published stands apart, under a heading of its
  // own and with its reason: it is neither uploaded nor downloaded.
  using LockedRow = std::pair<const SavedModelRecord*, std::string>;
  // The three lists point into the model's candidates and are used only within this call. The menu
  // actions outlive it, so they capture the record's id instead of the pointer.
  std::vector<const SavedModelRecord*> ready;
  std::vector<LockedRow> failedCheck;
  std::vector<LockedRow> unavailable;
  for (const SavedModelRecord& record : candidates.ready) {
    if (auto failure = model_.knownCheckFailure(record)) {
      failedCheck.emplace_back(&record, std::move(*failure));
    } else {
      ready.push_back(&record);
    }
  }
  for (const SavedModelRecord& record : candidates.unavailable) {
    unavailable.emplace_back(&record, model_.shortUnavailableReason(record));
  }
  // A fingerprint of the menu, with an empty string before each locked group. For a ready A and a
  // failed B it is {A, "", B, ""}; if B becomes unavailable for the same reason it is {A, "", "",
  // B}, so the move is noticed. As the two separators are always present, an empty shownMenu_
  // never matches.
  std::vector<std::string> listed;
  for (const SavedModelRecord* record : ready) listed.push_back(record->id.text() + record->title);
  for (const std::vector<LockedRow>* rows : {&failedCheck, &unavailable}) {
    listed.emplace_back();
    for (const auto& [record, reason] : *rows) listed.push_back(record->id.text() + record->title + "\n" + reason);
  }
  if (listed == shownMenu_) return refreshMetrics();
  shownMenu_ = std::move(listed);
  // Models of one title are told apart by when they were saved and by their size.
  std::map<std::string, int> titles;
  // Titles are counted across all three groups, as they share one menu. With "Castle" both ready
  // and unavailable the count is 2, so both entries get date and block count; a single "Tower"
  // keeps its bare title.
  for (const SavedModelRecord* record : ready) ++titles[record->title];
  for (const std::vector<LockedRow>* rows : {&failedCheck, &unavailable}) {
    for (const auto& row : *rows) ++titles[row.first->title];
  }
  const NumberFormatter numbers = makeNumberFormatter(services_.languageCode);
  const auto entryTitle = [&](const SavedModelRecord& record) {
    QString title = qs(record.title);
    if (titles[record.title] < 2) return title;
    const std::string blocks = numbers.format(record.totalBlocks);
    return title + QString::fromUtf8(" \u00B7 ") +
           qs(formattedDate(record.createdAt, true, services_.languageCode)) +
           QString::fromUtf8(" \u00B7 ") +
           qs(localizedString("filters.blocksCount", {blocks}, services_.languageCode));
  };
  QMenu* menu = chooser_->menu();
  // clear() deletes the actions the menu owns, and their connections go with them, so a rebuild
  // leaves no old handlers behind.
  menu->clear();
  if (!ready.empty()) {
    menu->addSection(text("market.upload.availableModels"));
    for (const SavedModelRecord* record : ready) {
      QAction* action = menu->addAction(entryTitle(*record));
      connect(action, &QAction::triggered, this, [this, id = record->id] { model_.selectModel(id); });
    }
  }
  // Locked rows are listed with their reason but disabled, so they explain themselves without
  // being selectable. An empty group adds no heading either.
  const auto addLocked = [&](const char* heading, const std::vector<LockedRow>& rows) {
    if (rows.empty()) return;
    menu->addSection(text(heading));
    for (const auto& [record, reason] : rows) {
      QAction* action = menu->addAction(UI::symbolIcon("key.fill", palette().color(QPalette::Text), 14),
                                        entryTitle(*record) + QString::fromUtf8(" · ") + qs(reason));
      action->setEnabled(false);
    }
  };
  addLocked("market.upload.failedCheckModels", failedCheck);
  addLocked("market.upload.unavailableModels", unavailable);
  refreshMetrics();
}

// The figures belong to selectedRecord(), while the chooser's label shows chooserRecord(); without
// a selected record they are hidden.
void MarketplaceUploadView::refreshMetrics() {
  if (const SavedModelRecord* metricsRecord = model_.selectedRecord()) {
    // Grouped as the model's detail shows them: "3,176" / "3.176".
    const NumberFormatter numbers = makeNumberFormatter(services_.languageCode);
    metrics_->setValues(text("saved.blocks"), qs(numbers.format(metricsRecord->totalBlocks)), text("saved.commands"),
                        qs(numbers.format(metricsRecord->totalCommands)));
    metrics_->show();
  } else {
    metrics_->hide();
  }
}

// A custom cover comes before the stored one, and without either the image is cleared. The key of
// the image last shown is remembered, so that a refresh caused by typing does not set the same
// picture again.
void MarketplaceUploadView::refreshCover() {
  if (model_.customCover()) {
    if (shownCoverKey_ != model_.coverCacheKey()) {
      shownCoverKey_ = model_.coverCacheKey();
      cover_->setImage(*model_.customCover(), shownCoverKey_);
    }
  } else if (const SavedModelRecord* record = model_.selectedRecord()) {
    // The stored cover arrives once the model has read it off the UI thread.
    const auto& stored = model_.storedCover();
    // The suffix makes the arrival of the cover count as a change: for id 7 and path a.png the key
    // goes from "saved-7-a.png-loading" to "saved-7-a.png", and the image replaces the cleared
    // state.
    const std::string key = "saved-" + record->id.text() + "-" + record->previewImagePath +
                            (stored ? "" : "-loading");
    if (shownCoverKey_ != key) {
      shownCoverKey_ = key;
      if (stored) {
        cover_->setImage(*stored, key);
      } else {
        cover_->clear(false);
      }
    }
  } else {
    shownCoverKey_.clear();
    cover_->clear(false);
  }
  // Opens the dialog when the model wants it, none is open yet and the grid has arrived. While the
  // grid is missing nothing happens, and a later refresh tries again.
  if (model_.showSnapshotPicker() && picker_ == nullptr && model_.snapshotGrid()) {
    // A copy, so that the language can be filled in without changing services_.
    UploadCoverPicker::Services picker = services_.picker;
    picker.languageCode = services_.languageCode;
    picker_ = new UploadCoverPicker(model_.snapshotGrid(), picker,
                                    [this](std::string cover) { model_.acceptCapturedCover(std::move(cover)); },
                                    this);
    connect(picker_, &QDialog::finished, this, [this, sheet = picker_] {
      // Passes over a sheet that is no longer the current one, such as one the branch below has
      // already let go of.
      if (picker_ != sheet) return;
      sheet->deleteLater();
      // Cleared before the model is told: closeSnapshotPicker() can lead straight back into
      // refresh(), which must not find the finished sheet still in place.
      picker_ = nullptr;
      if (model_.showSnapshotPicker()) model_.closeSnapshotPicker();
    });
    picker_->open();
  } else if (!model_.showSnapshotPicker() && picker_ != nullptr) {
    // Here the model has ended the picking. The pointer is cleared before hide(), so a finished
    // signal arriving now is ignored. The deletion is deferred because this can run inside the
    // sheet's own callback, when a captured cover is accepted.
    UploadCoverPicker* sheet = picker_;
    picker_ = nullptr;
    sheet->hide();
    sheet->deleteLater();
  }
}

// While there are suggestions, they take the place of the chosen tags in the same row, and a click
// adds a tag instead of removing one.
void MarketplaceUploadView::refreshTags() {
  const std::vector<std::string> suggestions = model_.suggestions();
  const bool suggesting = !suggestions.empty();
  std::vector<std::string> tags = suggesting ? suggestions
                                             : std::vector<std::string>(model_.selectedTags().begin(),
                                                                        model_.selectedTags().end());
  // The marker in front tells the two kinds apart: a suggested "castle" is {"?", "castle"} and a
  // chosen one {"=", "castle"}. Without it the lists would compare equal and the row would keep
  // chips with the wrong action. It is left out again when the row is filled.
  tags.insert(tags.begin(), suggesting ? "?" : "=");
  if (tags != shownTags_) {
    shownTags_ = tags;
    tagRow_->setTags(std::vector<std::string>(tags.begin() + 1, tags.end()),
                     [this, suggesting](const std::string& tag) -> QAbstractButton* {
                       QAbstractButton* button = suggesting ? makeSuggestionChip(qs(tag), nullptr)
                                                            : makeSelectedTagChip(qs(tag), nullptr);
                       // The tag and the mode are copied into the handler, because the chip is
                       // clicked long after this call and its lists are gone.
                       connect(button, &QAbstractButton::clicked, this, [this, tag, suggesting] {
                         if (suggesting) {
                           model_.useSuggestedTag(tag);
                         } else {
                           model_.removeTag(tag);
                         }
                       });
                       return button;
                     });
  }
  // One entry means that only the marker is there, so neither suggestions nor chosen tags exist.
  const bool empty = tags.size() == 1;
  tagRow_->setVisible(!empty);
  noTags_->setVisible(empty);
}

void MarketplaceUploadView::refreshOverlays() {
  const UploadPhase phase = model_.phase();
  const bool uploading = phase == UploadPhase::uploading || phase == UploadPhase::uploadingResumed;
  progress_->setVisible(uploading);
  // Raised on each refresh while uploading, so that no sibling lies above the backdrop.
  if (uploading) progress_->raise();
  // Joins title, description and tags on lines of their own and leaves out those that are empty.
  // The progress card asks for the heading in the text, while the completed card has a separate
  // label for it.
  const auto resumedText = [this](const MarketplaceModel& model, bool withHeading) {
    QString lines = withHeading ? text("market.upload.resuming") + "\n\n" + qs(model.title) : qs(model.title);
    if (!model.description.empty()) lines += "\n" + qs(model.description);
    if (!model.tags.empty()) {
      QStringList tags;
      for (const std::string& tag : model.tags) tags << qs(tag);
      lines += "\n" + tags.join(QString::fromUtf8(" \u00B7 "));
    }
    return lines;
  };
  if (phase == UploadPhase::uploadingResumed && model_.resumedSubmission()) {
    progressText_->setText(resumedText(*model_.resumedSubmission(), true));
  } else {
    progressText_->setText(text("market.upload.uploading"));
  }
  {
    // A word-wrapped label asks for little width, and the card in the middle takes just that:
    // the text gets the width of its longest line (up to its maximum) and the height it then needs.
    const QFontMetrics metrics(progressText_->font());
    // Each line is measured on its own, since horizontalAdvance() knows no line breaks. With the
    // limit of 380, a widest line of 200 gives a minimum width of 201, while one of 500 gives 380
    // and wraps. The height is taken last because it depends on that width, and all of this must
    // follow setText().
    int widest = 0;
    for (const QString& line : progressText_->text().split('\n')) {
      widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    progressText_->setMinimumWidth(std::min(widest + 1, progressText_->maximumWidth()));
    progressText_->setMinimumHeight(progressText_->heightForWidth(progressText_->minimumWidth()));
  }
  const bool completed = model_.showsCompletedResume();
  resumeCard_->setVisible(completed);
  // The form behind the card is hidden from assistive technology too.
  content_->setVisible(!completed);
  if (completed) {
    // Relies on the model keeping the resumed submission for as long as showsCompletedResume()
    // holds; there is no test before the dereference.
    const MarketplaceModel& model = *model_.resumedSubmission();
    resumeHeading_->setText(text("market.upload.resumedTitle"));
    resumeText_->setText(resumedText(model, false));
    // A submission without image data shows no cover at all, so no empty frame stands above the
    // text.
    resumeCover_->setVisible(!model.previewImageData.empty());
    resumeCover_->setImage(model.previewImageData, "resumed-" + model_.coverCacheKey());
    resumeCard_->raise();
  }
}

void MarketplaceUploadView::refreshAlerts() {
  // One alert at a time: refresh() runs at every change, and without this test each run would open
  // another dialog for the same notice or failure. A notice goes before a failure, which waits for
  // a refresh after the notice is closed.
  if (alert_ != nullptr) return;
  if (const auto notice = model_.reviewNotice()) {
    alert_ = openNotice(this, qs(notice->title), qs(notice->message), [this] {
      // Cleared before the model is told, so that a refresh set off by closeReviewNotice() can
      // already open the next alert.
      alert_ = nullptr;
      model_.closeReviewNotice();
    });
    return;
  }
  if (const auto& failure = model_.failure()) {
    alert_ = new QMessageBox(QMessageBox::Warning, qs(failure->title), qs(failure->message),
                             QMessageBox::NoButton, this);
    alert_->setText(qs(failure->title));
    alert_->setInformativeText(qs(failure->message));
    QPushButton* retry = nullptr;
    // Only a failure that came after publishing offers this button, which repeats the local save
    // and not the upload. Otherwise retry stays null.
    if (failure->publishedAlready) retry = alert_->addButton(text("market.upload.retryLocalSave"), QMessageBox::AcceptRole);
    alert_->addButton("OK", QMessageBox::RejectRole);
    connect(alert_, &QMessageBox::finished, this, [this, retry] {
      // The clicked button must be read while alert_ still points to the dialog. Closing it by OK
      // or Escape counts as no retry and dismisses the failure.
      const bool again = retry != nullptr && alert_->clickedButton() == retry;
      alert_->deleteLater();
      alert_ = nullptr;
      if (again) {
        model_.retryLocalSave();
      } else {
        model_.dismissFailure();
      }
    });
    // open() returns at once and does not block, so refresh() finishes and the answer arrives
    // later in the handler above.
    alert_->open();
  }
}

}  // namespace Tessaria
