/*
 * Lays out one moderation event as a scrolling column of cards. The constructor calls build(),
 * which adds the sections from top to bottom and leaves out those the event has no data for. A
 * link row does not open its target directly: it fetches the model or profile from the store first
 * and hands the result to the host's callback. Failed fetches and the retention card's messages
 * end up in one shared strip through showError(). Store answers hold the view by QPointer, so one
 * that arrives after the view is gone is ignored.
 */
#include "marketplace/views/admin/moderation_event_detail_view.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "account/session_store.hpp"
#include "marketplace/client/marketplace_store.hpp"
#include "marketplace/views/admin/admin_view_parts.hpp"
#include "marketplace/views/admin/history_upload_review.hpp"
#include "marketplace/views/admin/moderation_history_rules.hpp"
#include "marketplace/views/admin/retention_card.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {
namespace {

using namespace MarketplaceAdmin;
using namespace AdminViewParts;

// A card's heading: its symbol and title.
QWidget* cardHeading(std::string_view symbol, const QString& title, QColor color) {
  return symbolBeside(symbol, color, 16, headingLabel(title), 8);
}

// A label in a fixed column beside its value; an empty value reads "-".
QWidget* detailRow(const QString& label, const std::string& value) {
  auto* row = new QWidget;
  row->setObjectName("eventDetailRow");
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 3, 0, 3);
  layout->setSpacing(12);
  auto* name = secondaryLabel(label);
  // secondaryLabel() wraps by default; a row's name stays on one line in its 120-pixel column, and
  // the value beside it does the wrapping.
  name->setWordWrap(false);
  name->setFixedWidth(120);
  QFont font = name->font();
  font.setBold(true);
  name->setFont(font);
  layout->addWidget(name, 0, Qt::AlignTop);
  auto* text = plainLabel(qs(value.empty() ? std::string("-") : value));
  text->setObjectName("eventDetailValue");
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text, 1);
  return row;
}

}  // namespace

// The language is read once and used for every text built here, so a view that should appear in
// another language has to be created anew.
ModerationEventDetailView::ModerationEventDetailView(ModerationHistoryServices services,
                                                     MarketplaceModerationHistoryItem item,
                                                     std::function<void()> onBack,
                                                     QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      item_(std::move(item)),
      onBack_(std::move(onBack)),
      language_(services_.languageCode()) {
  build();
}

// Must run once only: it installs the widget's top layout, and a QWidget takes just one.
void ModerationEventDetailView::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  // transparentScrollArea() sets `page` to the scrolled widget, which the column and several
  // children below need as their parent.
  outer->addWidget(UI::transparentScrollArea(this, page));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 24, 24, 18);
  column->setSpacing(16);

  auto* backRow = new QHBoxLayout;
  auto* back = new UI::InlineBackButton(page);
  back->setObjectName("eventBack");
  back->setTitle(localized("back", language_));
  connect(back, &QAbstractButton::clicked, this, [this] {
    // The host may leave the callback empty; the button then does nothing.
    if (onBack_) onBack_();
  });
  backRow->addWidget(back);
  backRow->addStretch();
  column->addLayout(backRow);

  addHeader(column);

  // The two dereferences below rest on this test: it may only be true when the event names a model
  // and a user is signed in. Anyone loosening showsUploadReview() has to keep both conditions.
  if (showsUploadReview(item_, services_.sessions.currentUser())) {
    uploadReview_ = new HistoryUploadReview(services_, *item_.modelID,
                                            services_.sessions.currentUser()->sessionToken, page);
    column->addWidget(uploadReview_);
  }

  // Created before the retention card, whose callback leads to showError() and so to this label.
  // It starts hidden and takes no room in the column until a message arrives.
  error_ = plainLabel({}, page);
  error_->setObjectName("eventError");
  error_->setWordWrap(true);
  const QColor red = tintColor(Tint::red, palette());
  QColor redFill = red;
  redFill.setAlphaF(0.10F);
  error_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 12px;"
                                       " padding: 12px; font-weight: 600; }")
                            .arg(red.name(), redFill.name(QColor::HexArgb)));
  error_->hide();
  column->addWidget(error_);

  // With none of the four ids the card would hold a heading and no rows, so it is left out.
  if (item_.modelID || item_.actorUserID || item_.ownerUserID || item_.targetUserID)
    addLinks(column);
  addContext(column);
  // The check comes first because at() throws on a missing key. Events that carry no decision get
  // no retention card.
  if (item_.details.contains("decisionID")) {
    retention_ = new RetentionCard(
        services_, item_.details.at("decisionID"),
        [this](std::optional<std::string> message) { showError(std::move(message)); }, page);
    column->addWidget(retention_);
  }
  addRawDetails(column);
  // The stretch takes the spare height when the content is short, so the cards stay at the top
  // instead of spreading out.
  column->addStretch();
}

void ModerationEventDetailView::addHeader(QVBoxLayout* column) {
  // The card is created without a parent and gets one when it is added to the column at the end.
  // The cast below holds because moderationCard() installs a vertical box layout.
  auto* card = moderationCard("eventHeader");
  auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(12);
  const EventLook look = eventLook(item_.action);
  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  // The tile keeps its 42-pixel square at the top, so a title block taller than that does not pull
  // it to the middle.
  first->addWidget(symbolTile(look.symbol, tintColor(look.tint, palette()), 42, 22), 0,
                   Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  auto* title = headingLabel(qs(eventTitle(item_.action, language_)));
  title->setObjectName("eventTitle");
  QFont font = title->font();
  // Scales the label's own font, so the title follows the user's font size: 10 points become 16.
  font.setPointSizeF(font.pointSizeF() * 1.6);
  title->setFont(font);
  titles->addWidget(title);
  auto* date = secondaryLabel(dateTimeText(item_.createdAt, language_));
  date->setObjectName("eventDate");
  titles->addWidget(date);
  first->addLayout(titles, 1);
  layout->addLayout(first);

  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  // The level chip comes first and has no object name, so a search for "eventChip" finds the
  // event's detail chips without it.
  chips->addWidget(chip(qs(levelTitle(item_.level, language_)), tintColor(Tint::secondary, palette())));
  for (const Chip& c : detailChips(item_, ChipOrder::header, language_)) {
    auto* label = chip(qs(c.text), tintColor(c.tint, palette()));
    label->setObjectName("eventChip");
    chips->addWidget(label);
  }
  chips->addStretch();
  layout->addLayout(chips);
  column->addWidget(card);
}

// Adds up to four rows, for the model, actor, owner and target, each skipped when its id is
// absent. The helper lambdas capture locals by reference, which works because they are called only
// before this function returns; whatever a row keeps for later is captured by value.
void ModerationEventDetailView::addLinks(QVBoxLayout* column) {
  auto* card = moderationCard("eventLinks");
  auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
  const QColor secondaryColor = tintColor(Tint::secondary, palette());
  layout->addWidget(cardHeading("link", localized("admin.history.detail.links", language_),
                                palette().color(QPalette::WindowText)));

  const auto addLink = [&](const char* kind, std::string_view symbol, Tint tint,
                           const std::string& title, const std::string& subtitle,
                           std::function<void()> action) {
    auto* row = new PressableFrame([this, action = std::move(action)] {
      // Queued, because PressableFrame goes on using itself after its callback and the action may
      // lead the host to replace this view. With `this` as the context, the call is dropped if the
      // view is destroyed first.
      QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
    });
    row->setObjectName("eventLink");
    // All rows share the object name that their style sheet selects, so the kind of link is kept
    // in a property to tell them apart.
    row->setProperty("link", QString::fromLatin1(kind));
    const QColor text = palette().color(QPalette::WindowText);
    QColor fill = text;
    fill.setAlphaF(0.04F);
    row->setStyleSheet(QStringLiteral("QFrame#eventLink { background: %1; border-radius: 12px; }")
                           .arg(fill.name(QColor::HexArgb)));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(11, 11, 11, 11);
    rowLayout->setSpacing(12);
    rowLayout->addWidget(symbolTile(symbol, tintColor(tint, palette()), 34, 18));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = headingLabel(qs(title));
    heading->setObjectName("eventLinkTitle");
    texts->addWidget(heading);
    auto* sub = secondaryLabel(qs(subtitle));
    sub->setObjectName("eventLinkSubtitle");
    sub->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The whole row is one button; the id below its title still lets itself be selected.
    row->pressedThrough(sub);
    texts->addWidget(sub);
    rowLayout->addLayout(texts, 1);
    auto* arrow = new QLabel;
    arrow->setPixmap(AdminViewParts::symbolIcon("arrow.up.right", secondaryColor, 12).pixmap(12, 12));
    rowLayout->addWidget(arrow);
    layout->addWidget(row);
  };

  if (item_.modelID) {
    const std::string id = *item_.modelID;
    // A model without a stored title shows its id in both lines, so the row still says where it
    // leads.
    addLink("model", "cube.box", Tint::blue, item_.modelTitle.value_or(id), id,
            [this, id] { openLinkedModel(id); });
  }
  // The id decides whether there is a row: a name or email without one is not shown, as there
  // would be no profile to open. One user who is both actor and owner gets two rows with the same
  // id and different captions.
  const auto addPerson = [&](const char* kind, const char* key,
                             const std::optional<std::string>& userID,
                             const std::optional<std::string>& name,
                             const std::optional<std::string>& email) {
    if (!userID) return;
    const std::string id = *userID;
    addLink(kind, "person.crop.circle", Tint::green,
            localized(key, language_).toStdString() + ": " + personLabel(name, email, id), id,
            [this, id] { openLinkedProfile(id); });
  };
  addPerson("actor", "admin.history.actor", item_.actorUserID, item_.actorDisplayName,
            item_.actorEmail);
  addPerson("owner", "admin.history.owner", item_.ownerUserID, item_.ownerDisplayName,
            item_.ownerEmail);
  addPerson("target", "admin.history.target", item_.targetUserID, item_.targetDisplayName,
            item_.targetEmail);
  column->addWidget(card);
}

// Repeats the header's action, level and date as labelled rows, whose values can be selected and
// copied, unlike the header's chips. An event without tags gets neither the tag title nor the
// scroller.
void ModerationEventDetailView::addContext(QVBoxLayout* column) {
  auto* card = moderationCard("eventContext");
  auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
  layout->addWidget(cardHeading("info.circle", localized("admin.history.detail.context", language_),
                                palette().color(QPalette::WindowText)));
  layout->addWidget(detailRow(localized("admin.history.detail.action", language_),
                              eventTitle(item_.action, language_)));
  layout->addWidget(detailRow(localized("admin.history.detail.level", language_),
                              levelTitle(item_.level, language_)));
  layout->addWidget(detailRow(localized("admin.history.detail.date", language_),
                              dateTimeText(item_.createdAt, language_).toStdString()));
  if (!item_.modelTags.empty()) {
    auto* tagsTitle = secondaryLabel(localized("admin.history.detail.tags", language_));
    layout->addWidget(tagsTitle);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The long selector reaches the area itself, its viewport and the tag widget inside it;
    // leaving one out would let that layer paint its own background over the card.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                                         " { background: transparent; }"));
    auto* tags = new QWidget;
    auto* tagLayout = new QHBoxLayout(tags);
    tagLayout->setContentsMargins(0, 0, 0, 0);
    tagLayout->setSpacing(7);
    for (const std::string& tag : item_.modelTags) {
      auto* label = chip(qs(tag), tintColor(Tint::secondary, palette()));
      label->setObjectName("eventTag");
      tagLayout->addWidget(label);
    }
    tagLayout->addStretch();
    scroll->setWidget(tags);
    // The tag widget grows to the viewport's width but does not shrink below its chips' minimum,
    // so a long list scrolls sideways instead of being squeezed.
    scroll->setWidgetResizable(true);
    // The height comes from the finished row of chips, so it must be set after the loop: a hint of
    // 22 gives 26. Without it the area would take its larger default height.
    scroll->setFixedHeight(tags->sizeHint().height() + 4);
    layout->addWidget(scroll);
  }
  column->addWidget(card);
}

void ModerationEventDetailView::addRawDetails(QVBoxLayout* column) {
  auto* card = moderationCard("eventRawDetails");
  auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
  layout->addWidget(cardHeading("list.bullet.rectangle",
                                localized("admin.history.detail.rawDetails", language_),
                                palette().color(QPalette::WindowText)));
  // rawDetailKeys() decides which details are listed and in what order. Every key it returns must
  // exist in the map, since at() below throws otherwise. A detail with an empty value still gets
  // its row, reading "-".
  const std::vector<std::string> keys = rawDetailKeys(item_.details);
  if (keys.empty()) {
    auto* none = secondaryLabel(localized("admin.history.detail.noDetails", language_));
    none->setObjectName("eventNoDetails");
    layout->addWidget(none);
  }
  for (const std::string& key : keys) layout->addWidget(detailRow(qs(key), item_.details.at(key)));
  column->addWidget(card);
}

// Passing no message clears the text and hides the strip, so a caller can withdraw an error that
// way. Each message replaces the one before it, whichever section it came from.
void ModerationEventDetailView::showError(std::optional<std::string> message) {
  errorMessage_ = std::move(message);
  error_->setText(errorMessage_ ? qs(*errorMessage_) : QString());
  error_->setVisible(errorMessage_.has_value());
}

// Needs a signed-in user for the token; without one the click has no effect and no error is shown.
// The user is read at the time of the click, so a session that changed since the view was built is
// taken into account.
void ModerationEventDetailView::openLinkedModel(const std::string& modelID) {
  const auto& user = services_.sessions.currentUser();
  if (!user) return;
  services_.store.fetchModel(
      modelID, user->sessionToken, true,
      [self = QPointer(this)](std::variant<MarketplaceModel, std::exception_ptr> result) {
        if (!self) return;
        if (auto* model = std::get_if<MarketplaceModel>(&result)) {
          // A host without an openModel callback gets no response to a successful fetch.
          if (self->services_.openModel) self->services_.openModel(*model);
          return;
        }
        self->showError(failureText(std::get<std::exception_ptr>(result), self->language_));
      });
}

// Unlike the model, a profile is requested without a signed-in user too, with an empty optional in
// place of the token.
void ModerationEventDetailView::openLinkedProfile(const std::string& userID) {
  std::optional<std::string> token;
  if (const auto& user = services_.sessions.currentUser()) token = user->sessionToken;
  services_.store.userProfile(
      userID, token,
      [self = QPointer(this)](std::variant<MarketplaceUserProfile, std::exception_ptr> result) {
        if (!self) return;
        if (auto* profile = std::get_if<MarketplaceUserProfile>(&result)) {
          if (self->services_.openProfile) self->services_.openProfile(*profile);
          return;
        }
        self->showError(failureText(std::get<std::exception_ptr>(result), self->language_));
      });
}

}  // namespace Tessaria
