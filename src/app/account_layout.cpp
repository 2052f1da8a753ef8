/*
 * Builds a frame whose outer layout holds only a scroll area, with the header and the caller's
 * content stacked in one column inside it; the caller fills that column through contentLayout()
 * and supplies the words through setTexts().
 */
#include "app/account_layout.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "platform/ui/icon_button.hpp"
#include "platform/ui/shared_controls.hpp"

namespace Tessaria {

AccountLayout::AccountLayout(std::function<void()> goBack, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QWidget* page = nullptr;
  // Sets `page`, which the column, button and title below need as their parent.
  auto* scroll = UI::transparentScrollArea(this, page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(20, 26, 20, 24);
  column->setSpacing(14);
  // The header scrolls with the content.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->setContentsMargins(0, 0, 0, 6);
  back_ = new UI::IconButton("chevron.left", page);
  back_->setFixedSize(36, 36);
  // An empty goBack makes the click do nothing.
  QObject::connect(back_, &QAbstractButton::clicked, this, [goBack = std::move(goBack)] {
    if (goBack) goBack();
  });
  title_ = new QLabel(page);
  title_->setWordWrap(true);
  QFont font = title_->font();
  font.setPixelSize(28);
  font.setWeight(QFont::Bold);
  title_->setFont(font);
  header->addWidget(back_, 0, Qt::AlignVCenter);
  header->addWidget(title_, 1);
  header->addSpacing(52);
  column->addLayout(header);
  content_ = new QVBoxLayout;
  column->addLayout(content_);
  // Takes the spare height, so short content stays at the top.
  column->addStretch(1);
  outer->addWidget(scroll);
}

// The title is blank until this first runs.
void AccountLayout::setTexts(const QString& title, const QString& backTitle) {
  title_->setText(title);
  back_->setTitle(backTitle);
}

}  // namespace Tessaria
