#include "app/settings_panel.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui/card.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "platform/ui/ui_text.hpp"

namespace tessaria {

namespace {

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

QLabel* sectionTitle(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

// A card of radio choices, one per case, identified by the case's index.
template <typename Cases, typename Choose>
QButtonGroup* choiceCard(QLabel* title, const Cases& cases, Choose choose, QVBoxLayout* into,
                         QWidget* parent) {
  auto* card = new ui::Card(parent);
  card->contentLayout()->addWidget(title);
  auto* group = new QButtonGroup(card);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto* button = new QRadioButton(card);
    group->addButton(button, static_cast<int>(i));
    card->contentLayout()->addWidget(button);
  }
  QObject::connect(group, &QButtonGroup::idClicked, card, [cases, choose](int id) {
    if (id >= 0 && static_cast<std::size_t>(id) < cases.size()) choose(cases[id]);
  });
  into->addWidget(card);
  return group;
}

}  // namespace

SettingsPanel::SettingsPanel(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setFixedWidth(360);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  title_ = new QLabel(this);
  QFont titleFont = title_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  closeButton_ = new ui::IconButton("xmark", this);
  QObject::connect(closeButton_, &QAbstractButton::clicked, this, [this] { actions_.close(); });
  header->addWidget(title_, 1);
  header->addWidget(closeButton_);
  layout->addLayout(header);
  banner_ = new ui::StatusBanner(this);
  banner_->hide();
  layout->addWidget(banner_);
  appearanceTitle_ = sectionTitle(this);
  themeChoices_ = choiceCard(
      appearanceTitle_, AppThemeStore::allModes,
      [this](AppThemeStore::ThemeMode mode) { actions_.chooseTheme(mode); }, layout, this);
  languageTitle_ = sectionTitle(this);
  languageChoices_ = choiceCard(
      languageTitle_, AppLanguageStore::allLanguages,
      [this](AppLanguageStore::AppLanguage language) { actions_.chooseLanguage(language); },
      layout, this);
  layout->addStretch(1);
}

void SettingsPanel::refresh(AppThemeStore::ThemeMode theme, AppLanguageStore::AppLanguage language,
                            std::string_view languageCode,
                            const std::optional<std::string>& bannerMessage,
                            AppRouter::BannerKind bannerKind) {
  title_->setText(ui::localized("settings", languageCode));
  closeButton_->setTitle(ui::localized("settings.closePanel", languageCode));
  appearanceTitle_->setText(ui::localized("settings.appearance", languageCode));
  languageTitle_->setText(ui::localized("settings.language", languageCode));
  for (std::size_t i = 0; i < AppThemeStore::allModes.size(); ++i) {
    QAbstractButton* button = themeChoices_->button(static_cast<int>(i));
    button->setText(ui::localized(themeTitleKey(AppThemeStore::allModes[i]), languageCode));
    button->setChecked(AppThemeStore::allModes[i] == theme);
  }
  for (std::size_t i = 0; i < AppLanguageStore::allLanguages.size(); ++i) {
    QAbstractButton* button = languageChoices_->button(static_cast<int>(i));
    button->setText(
        ui::localized(languageTitleKey(AppLanguageStore::allLanguages[i]), languageCode));
    button->setChecked(AppLanguageStore::allLanguages[i] == language);
  }
  if (bannerMessage) {
    banner_->show(*bannerMessage, bannerKind == AppRouter::BannerKind::success
                                      ? ui::StatusBanner::Kind::success
                                      : ui::StatusBanner::Kind::warning);
  } else {
    banner_->hide();
  }
}

void SettingsPanel::paintEvent(QPaintEvent*) {
  const ui::UiColors& colors = ui::uiColors(ui::isDarkPalette(palette()));
  QPainter painter(this);
  painter.fillRect(rect(), colors.sidebarBackground);
  painter.setPen(colors.cardBorder);
  painter.drawLine(rect().topLeft(), rect().bottomLeft());
}

}  // namespace tessaria
