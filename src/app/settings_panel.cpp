/*
 * Builds the settings screen as a stack of two pages, the scrolling column of cards and the
 * account layout, with the banner floating over both. The constructor makes most widgets without
 * text; `refresh` words them and sets the chosen segments, so it has to run before the panel is
 * shown and again after a change of language, theme, user or banner. Clicks go to the settings
 * model or to the owner's actions. After opening or closing something on top of itself the panel
 * runs `actions_.changed`, so that the owner can follow the model's new state.
 */
#include "app/settings_panel.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "account/views/account_management_view.hpp"
#include "app/account_layout.hpp"
#include "localization/views/ui_text.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "worlds/views/world_undo_history_card.hpp"

namespace Tessaria {

namespace {

// The system mode leaves the switch and shares the final return, so a value outside the enum also
// reads as the system choice.
std::string_view themeTitleKey(AppThemeStore::ThemeMode mode) {
  switch (mode) {
    case AppThemeStore::ThemeMode::dark:
      return "theme.dark";
    case AppThemeStore::ThemeMode::light:
      return "theme.light";
    case AppThemeStore::ThemeMode::system:
      break;
  }
  return "theme.system";
}

std::string_view languageTitleKey(AppLanguageStore::AppLanguage language) {
  switch (language) {
    case AppLanguageStore::AppLanguage::english:
      return "language.english";
    case AppLanguageStore::AppLanguage::german:
      return "language.german";
    case AppLanguageStore::AppLanguage::system:
      break;
  }
  return "language.system";
}

// A segmented choice: one checkable segment per case, identified by the case's index.
template <typename Cases, typename Choose>
QButtonGroup* segments(const Cases& cases, Choose choose, QVBoxLayout* into, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  auto* group = new QButtonGroup(parent);
  // Exclusive: a click on the chosen segment cannot clear it, but it still counts as a click and
  // calls `choose` again with the same case.
  group->setExclusive(true);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    button->setMinimumHeight(32);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chosen segment is filled with the accent colour, so it reads at a glance in either
    // scheme; the others stand on the card with a hairline between them.
    button->setStyleSheet(
        "QPushButton { border: 1px solid palette(mid); padding: 4px 10px; background: "
        "palette(base); color: palette(text); }"
        " QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border-color: palette(highlight); font-weight: 600; }");
    // The index is the segment's only identity: the click handler turns it back into a case and
    // `refreshSegments` finds the button by it. The third case, for example, has id 2.
    group->addButton(button, static_cast<int>(i));
    row->addWidget(button);
  }
  // The handler keeps its own copies of the cases and of `choose`, since it runs long after this
  // function has returned. It listens to clicks, not to toggles: `refreshSegments` checks buttons
  // from code, which would otherwise come back here as a choice of the user.
  QObject::connect(group, &QButtonGroup::idClicked, parent, [cases, choose](int id) {
    if (id >= 0 && static_cast<std::size_t>(id) < cases.size()) choose(cases[id]);
  });
  into->addLayout(row);
  return group;
}

// `cases` must be the list the group was built from, in the same order, or `button` finds nothing
// or the wrong segment. Going from index 0 to 2, the exclusive group ignores the unchecking of 0,
// and checking 2 then releases it; so one segment stays chosen throughout.
template <typename Cases, typename Key>
void refreshSegments(QButtonGroup* group, const Cases& cases, typename Cases::value_type chosen,
                     Key key, std::string_view code) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    QAbstractButton* button = group->button(static_cast<int>(i));
    button->setText(UI::localized(key(cases[i]), code));
    button->setChecked(cases[i] == chosen);
  }
}

}  // namespace

void SettingsPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::PaletteChange) return;
  // Once the children hold the new palette too (it reaches them after this panel).
  QTimer::singleShot(0, this, [this] {
    for (QButtonGroup* group : {themeChoices_, languageChoices_}) {
      for (QAbstractButton* button : group->buttons()) {
        const QString sheet = button->styleSheet();
        // The sheet names its colours by palette role. Taking it off and putting the same text
        // back makes the style resolve those roles against the new palette.
        button->setStyleSheet(QString());
        button->setStyleSheet(sheet);
      }
    }
  });
}

SettingsPanel::SettingsPanel(SettingsModel& model, Actions actions, std::string webBase,
                             QWidget* parent)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  QWidget* page = nullptr;
  auto* scroll = UI::transparentScrollArea(pages_, page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(26, 0, 26, 30);
  column->setSpacing(8);

  addHeader(page, column);
  column->addSpacing(8);

  addCards(page, column);
  column->addSpacing(8);
  links_ = new UI::LegalLinks(UI::LegalLinks::Set::settings, std::move(webBase), page);
  column->addWidget(links_);
  column->addStretch(1);
  // Added first, so the cards are page 0; `opened` and `showAccountScreen` go back to them by that
  // index.
  pages_->addWidget(scroll);

  account_ = new AccountLayout([this] { showAccountScreen(false); }, pages_);
  pages_->addWidget(account_);

  // The window's banner goes after a few seconds by itself: it floats over the panel and the
  // account page instead of pushing their cards down, and clicks pass through it.
  banner_ = new UI::StatusBanner(this);
  // Made after the stack and as the panel's own child, so it lies above both pages. It stays
  // hidden until `refresh` brings a message.
  banner_->hide();
  banner_->floatAtBottom();
}

void SettingsPanel::addHeader(QWidget* page, QVBoxLayout* column) {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 50, 0, 0);
  header->setSpacing(14);
  title_ = new QLabel(page);
  QFont titleFont = title_->font();
  titleFont.setPixelSize(32);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  doneButton_ = new QPushButton(page);
  QFont doneFont = doneButton_->font();
  doneFont.setWeight(QFont::DemiBold);
  doneButton_->setFont(doneFont);
  doneButton_->setMinimumHeight(38);
  QObject::connect(doneButton_, &QPushButton::clicked, this, [this] { model_.closePanel(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  // With the focus in the panel Escape comes here, not to the window: the account page over the
  // panel goes back to the panel first, as the window's Escape does.
  QObject::connect(escape, &QShortcut::activated, this, [this] {
    // The account page is asked about first because it also makes `closeCommandAvailable` false.
    // With only a log-out question, a pending undo or a profile open, neither branch applies and
    // Escape leaves the panel as it is.
    if (model_.accountScreenShown()) {
      showAccountScreen(false);
    } else if (model_.closeCommandAvailable()) {
      model_.closePanel();
    }
  });
  header->addWidget(title_, 0, Qt::AlignTop);
  header->addStretch(1);
  header->addWidget(doneButton_, 0, Qt::AlignTop);
  column->addLayout(header);
}

void SettingsPanel::addCards(QWidget* page, QVBoxLayout* column) {
  profileCard_ = new UI::SettingsActionCard(
      QString(), "cube.box.fill", false,
      [this] {
        // The code is read at the click, so the banner is worded in the language of the latest
        // refresh.
        model_.openOwnPublisherProfile(languageCode_);
        if (actions_.changed) actions_.changed();
      },
      page);
  column->addWidget(profileCard_);
  accountCard_ = new UI::SettingsActionCard(
      QString(), "person.text.rectangle", false, [this] { showAccountScreen(true); }, page);
  column->addWidget(accountCard_);

  designCard_ = new UI::SettingsDisclosureCard(
      QString(), "paintpalette.fill", false,
      [this](bool expand) { designCard_->setExpanded(expand); }, page);
  // The theme and language actions are called without a test, so the owner must supply both;
  // `changed`, `makeAccountPage` and `makeWorldUndoCard` may be left empty.
  themeChoices_ = segments(
      AppThemeStore::allModes,
      [this](AppThemeStore::ThemeMode mode) { actions_.chooseTheme(mode); },
      designCard_->disclosedLayout(), designCard_);
  column->addWidget(designCard_);
  languageCard_ = new UI::SettingsDisclosureCard(
      QString(), "globe", false, [this](bool expand) { languageCard_->setExpanded(expand); },
      page);
  languageChoices_ = segments(
      AppLanguageStore::allLanguages,
      [this](AppLanguageStore::AppLanguage language) { actions_.chooseLanguage(language); },
      languageCard_->disclosedLayout(), languageCard_);
  column->addWidget(languageCard_);
  // Kept for `refresh`, which puts the world undo card into this column later.
  worldUndoColumn_ = column;

  logOutCard_ = new UI::SettingsActionCard(QString(), "rectangle.portrait.and.arrow.right", false,
                                           [this] { askLogOut(); }, page);
  column->addWidget(logOutCard_);
}

// Brings the panel back to its first state: cards folded, no account page, the column in front.
// Unlike `showAccountScreen(false)` it does not run `actions_.changed`, so a caller that needs the
// new state has to look itself.
void SettingsPanel::opened() {
  designCard_->setExpanded(false);
  languageCard_->setExpanded(false);
  model_.setAccountScreenShown(false);
  dropAccountPage();
  pages_->setCurrentIndex(0);
}

void SettingsPanel::dropAccountPage() {
  if (accountPage_ == nullptr) return;
  // Later: the page may be the one asking to close.
  accountPage_->hide();
  accountPage_->deleteLater();
  // Cleared at once, so that a refresh before the deletion does not touch the old page and a
  // second drop does nothing.
  accountPage_ = nullptr;
}

// Every call starts by dropping the old page, so showing the screen twice gives a fresh page and
// never two in the layout. The model is told first, and `actions_.changed` comes last, when the
// flag and the visible page agree. Without `makeAccountPage` the account layout shows with no page
// in it.
void SettingsPanel::showAccountScreen(bool shown) {
  model_.setAccountScreenShown(shown);
  dropAccountPage();
  if (shown && actions_.makeAccountPage) {
    accountPage_ = actions_.makeAccountPage(account_, [this] { showAccountScreen(false); });
    account_->contentLayout()->addWidget(accountPage_);
    // The language is set before `appeared`, so whatever the page starts there already has it.
    accountPage_->setLanguage(languageCode_);
    accountPage_->appeared();
  }
  pages_->setCurrentWidget(shown ? static_cast<QWidget*>(account_) : pages_->widget(0));
  if (actions_.changed) actions_.changed();
}

void SettingsPanel::askLogOut() {
  // One question at a time: a second request while the box is open changes nothing.
  if (confirmation_ != nullptr) return;
  model_.setLogOutConfirmationShown(true);
  // The title stays visible inside the box, over its message, as an alert shows it.
  const QString title = UI::localized("settings.logOut.confirmTitle", languageCode_);
  confirmation_ = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
  confirmation_->setInformativeText(UI::localized("settings.logOut.confirmMessage", languageCode_));
  QPushButton* logOut = confirmation_->addButton(
      UI::localized("settings.logOut.confirmAction", languageCode_), QMessageBox::DestructiveRole);
  QPushButton* cancel = confirmation_->addButton(UI::localized("settings.cancel", languageCode_),
                                                 QMessageBox::RejectRole);
  // Cancel answers both Enter and Escape, so signing out takes a deliberate choice of the other
  // button.
  confirmation_->setDefaultButton(cancel);
  confirmation_->setEscapeButton(cancel);
  UI::styleAlert(*confirmation_);
  QObject::connect(confirmation_, &QMessageBox::finished, this, [this, logOut] {
    // The answer is read while the box still exists. The pointer and the model's flag are then
    // cleared before signing out, because that closes the panel and by then no question may count
    // as open.
    const bool confirmed = confirmation_->clickedButton() == logOut;
    confirmation_->deleteLater();
    confirmation_ = nullptr;
    model_.setLogOutConfirmationShown(false);
    if (confirmed) {
      model_.confirmLogOut();
    } else if (actions_.changed) {
      actions_.changed();
    }
  });
  // `open` returns at once and the answer arrives through `finished`. The owner is therefore told
  // right away, while the question is still up and the close command has no target.
  confirmation_->open();
  if (actions_.changed) actions_.changed();
}

void SettingsPanel::refresh(AppThemeStore::ThemeMode theme, AppLanguageStore::AppLanguage language,
                            std::string_view code, const std::optional<std::string>& bannerMessage,
                            AppRouter::BannerKind bannerKind) {
  // Kept for what is worded between refreshes: the log-out question, a new account page and the
  // sign-in banner.
  languageCode_ = code;
  title_->setText(UI::localized("settings", code));
  doneButton_->setText(UI::localized("settings.done", code));
  // The icon is drawn in the palette's colour of this moment, so a change of scheme needs another
  // refresh to recolour it.
  doneButton_->setIcon(UI::symbolIcon("xmark", palette().color(QPalette::ButtonText), 14));
  profileCard_->setTitle(UI::localized("settings.profile", code));
  accountCard_->setTitle(UI::localized("account", code));
  designCard_->setTitle(UI::localized("settings.design", code));
  languageCard_->setTitle(UI::localized("settings.language", code));
  // Made at the first refresh, since it needs a language code, and only once. The language card is
  // item 5 of the column, after the header, the spacing and three cards; the new card becomes item
  // 6 and log-out moves to 7.
  if (actions_.makeWorldUndoCard && worldUndoCard_ == nullptr) {
    worldUndoCard_ = actions_.makeWorldUndoCard(languageCard_->parentWidget(), code);
    worldUndoColumn_->insertWidget(worldUndoColumn_->indexOf(languageCard_) + 1, worldUndoCard_);
  }
  // An open card keeps its list, its state and an open confirmation across the change.
  if (worldUndoCard_ != nullptr) worldUndoCard_->setLanguageCode(std::string(code));
  logOutCard_->setTitle(UI::localized("settings.logOut", code));
  logOutCard_->setForeground(UI::uiColors(UI::isDarkPalette(palette())).danger);
  logOutCard_->setVisible(model_.showsLogOut());
  refreshSegments(themeChoices_, AppThemeStore::allModes, theme, themeTitleKey, code);
  refreshSegments(languageChoices_, AppLanguageStore::allLanguages, language, languageTitleKey,
                  code);
  links_->refresh({.opensBrowser = UI::localized("legal.opensBrowser", code),
                   .legalNotice = UI::localized("legal.overview", code),
                   .withdrawal = UI::localized("legal.withdrawal", code),
                   .licences = UI::localized("legal.licenses", code)},
                  code);
  account_->setTexts(UI::localized("account", code), UI::localized("back", code));
  if (accountPage_ != nullptr) accountPage_->setLanguage(code);
  if (bannerMessage) {
    // Every kind other than success is shown as a warning.
    banner_->show(*bannerMessage, bannerKind == AppRouter::BannerKind::success
                                      ? UI::StatusBanner::Kind::success
                                      : UI::StatusBanner::Kind::warning);
  } else {
    banner_->hide();
  }
}

void SettingsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!UI::isDarkPalette(palette())) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // The gradient spans the panel's own height, not that of the scrolled cards, so it stays still
  // while they move. It darkens downwards: red falls from 0.12 at the top through 0.095 halfway to
  // 0.07 at the bottom.
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor::fromRgbF(0.12F, 0.13F, 0.16F));
  gradient.setColorAt(1, QColor::fromRgbF(0.07F, 0.08F, 0.10F));
  painter.fillRect(rect(), gradient);
}

}  // namespace Tessaria
