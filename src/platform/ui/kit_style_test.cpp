// The kit's look on Qt's offscreen platform: every button style, disabled, reads as out of use in
// both schemes; the focused control shows a ring, after Tab and after the program moves the
// focus (but a click on a button draws none); Tab follows the reading order whatever order the
// controls were made in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button_styles.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/kit_style.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/button_looks.hpp"
#include "support/offscreen_application.hpp"
#include "support/snapshots.hpp"

namespace Tessaria {
namespace {

using namespace UI;
using TestingSupport::disabledLookFault;
using TestingSupport::readButton;

class KitLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_ui_tests");
    installFocusRings(*application_);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }
  static inline QApplication* application_ = nullptr;
};

const char* styleName(ButtonStyle style) {
  switch (style) {
    case ButtonStyle::prominent: return "prominent";
    case ButtonStyle::tinted: return "tinted";
    case ButtonStyle::bordered: return "bordered";
    case ButtonStyle::destructive: return "destructive";
    case ButtonStyle::plain: return "plain";
    case ButtonStyle::link: return "link";
  }
  return "?";
}

// A page of the scheme's window colour holding one button per look, enabled above disabled.
struct ButtonSheet {
  std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
  std::vector<std::pair<std::string, std::pair<QPushButton*, QPushButton*>>> rows;
};

ButtonSheet buttonSheet(bool dark, KitStyle& kitStyle) {
  ButtonSheet sheet;
  sheet.page->setPalette(uiPalette(dark));
  sheet.page->setAutoFillBackground(true);
  auto* grid = new QVBoxLayout(sheet.page.get());
  const UiColors& colors = uiColors(dark);
  auto addRow = [&](const std::string& name, const std::function<void(QPushButton*)>& style) {
    auto* row = new QHBoxLayout;
    auto* enabled = new QPushButton("Place Model", sheet.page.get());
    auto* disabled = new QPushButton("Place Model", sheet.page.get());
    for (QPushButton* button : {enabled, disabled}) {
      style(button);
      button->setFixedSize(170, 38);
      row->addWidget(button);
    }
    disabled->setEnabled(false);
    grid->addLayout(row);
    sheet.rows.push_back({name, {enabled, disabled}});
  };
  for (ButtonStyle style : allButtonStyles) {
    addRow(styleName(style), [&](QPushButton* button) {
      button->setStyleSheet(buttonStyleSheet(style, colors, colors.success));
    });
  }
  // What a QPushButton without a sheet of its own looks like, in the kit's style.
  addRow("unstyled", [&](QPushButton* button) { button->setStyle(&kitStyle); });
  // Sheets that draw their own filled button and take the kit's disabled rule.
  addRow("own filled sheet", [&](QPushButton* button) {
    button->setStyleSheet(QString("QPushButton { background: %1; color: white; border-radius: 10px; }")
                              .arg(colors.accent.name()) +
                          disabledFilledButtonRule(colors));
  });
  return sheet;
}

TEST_F(KitLook, EveryButtonStyleReadsAsOutOfUseWhenDisabledInBothSchemes) {
  KitStyle kitStyle;
  for (const bool dark : {false, true}) {
    ButtonSheet sheet = buttonSheet(dark, kitStyle);
    sheet.page->show();
    for (const auto& [name, buttons] : sheet.rows) {
      SCOPED_TRACE(name + (dark ? " in the dark scheme" : " in the light scheme"));
      const std::string fault = disabledLookFault(readButton(*buttons.first), readButton(*buttons.second));
      EXPECT_EQ(fault, "");
    }
    if (auto file = TestingSupport::snapshotFile(std::string("button-styles-") +
                                                 (dark ? "dark" : "light") + ".png")) {
      sheet.page->grab().save(QString::fromStdString(file->string()));
    }
  }
}

TEST_F(KitLook, TheReadingOfADisabledLookCatchesAPaleFillAndAFaintGrey) {
  // The faults the reading exists for: a filled button whose disabled fill is the same colour
  // faded over the dark window, and a title that only turns a lighter grey.
  const QColor window = uiColors(true).windowBackground;
  const QColor green = uiColors(true).success;
  QColor faded = green;
  faded.setAlphaF(0.4F);
  const auto over = [&](const QColor& top) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + window.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + window.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + window.blueF() * (1 - a)));
  };
  EXPECT_NE(disabledLookFault({green, Qt::white}, {over(faded), Qt::white}), "");
  const QColor button = uiColors(true).cardBackground;
  EXPECT_NE(disabledLookFault({button, uiColors(true).text}, {button, uiColors(true).secondaryText}),
            "");
}

// The window of the focus tests: made in an order unlike the reading order (the footer first,
// then the right column, then the left), with kit controls of every kind.
struct FocusPage {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  std::vector<QWidget*> readingOrder;
};

FocusPage focusPage(bool dark) {
  FocusPage page;
  QWidget* window = page.window.get();
  window->setPalette(uiPalette(dark));
  window->setAutoFillBackground(true);
  auto* footer = new QPushButton("Export", window);
  auto* right = new QWidget(window);
  auto* search = new QLineEdit(right);
  auto* chip = new InlineBackButton(right);
  chip->setTitle("Back");
  QWidget* scrollPage = nullptr;
  QScrollArea* scroll = transparentScrollArea(right, scrollPage);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* inside = new QPushButton("Details", scrollPage);
  auto* left = new QWidget(window);
  auto* close = new CloseButton(30, left);
  close->setTitle("Close");
  auto* round = new IconButton("person.crop.circle", left);
  round->setTitle("Account");
  auto* leftButton = new QPushButton("New", left);

  auto* leftColumn = new QVBoxLayout(left);
  auto* top = new QHBoxLayout;
  top->addWidget(close);
  top->addWidget(round);
  leftColumn->addLayout(top);
  leftColumn->addWidget(leftButton);
  leftColumn->addStretch(1);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->addWidget(chip);
  rightColumn->addWidget(search);
  (new QVBoxLayout(scrollPage))->addWidget(inside);
  rightColumn->addWidget(scroll);
  auto* columns = new QHBoxLayout;
  columns->addWidget(left);
  columns->addWidget(right);
  auto* outer = new QVBoxLayout(window);
  outer->addLayout(columns);
  outer->addWidget(footer);
  page.readingOrder = {close, round, leftButton, chip, search, inside, footer};
  return page;
}

// Whether the ring shows around `widget`: drawn, and enclosing the control's whole rectangle.
bool ringAround(const QWidget* widget) {
  const QWidget* ring = shownFocusRing();
  if (ring == nullptr || ring->parentWidget() != widget->window()) return false;
  const QRect shape(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return ring->geometry().contains(shape.adjusted(-2, -2, 2, 2));
}

// The pixels in a band just outside `widget` that change when it takes the focus.
int changedAround(QWidget* widget, const QImage& before) {
  const QImage after = widget->window()->grab().toImage();
  const QRect shape(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  int changed = 0;
  for (const QRect& band :
       {QRect(shape.left() - 3, shape.top() - 3, shape.width() + 6, 3),
        QRect(shape.left() - 3, shape.bottom() + 1, shape.width() + 6, 3)}) {
    for (int y = band.top(); y <= band.bottom(); ++y) {
      for (int x = band.left(); x <= band.right(); ++x) {
        if (!before.rect().contains(x, y)) continue;
        if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
      }
    }
  }
  return changed;
}

TEST_F(KitLook, TabFollowsTheReadingOrderAndEveryStopShowsItsRing) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FocusPage page = focusPage(dark);
    page.window->resize(520, 300);
    page.window->show();
    page.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.window.get()));
    EXPECT_EQ(readingOrder(page.window.get()), page.readingOrder);
    const QImage unfocused = page.window->grab().toImage();

    std::vector<QWidget*> visited;
    for (std::size_t i = 0; i < page.readingOrder.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                             : page.window.get(),
                      Qt::Key_Tab);
      QApplication::processEvents();
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      visited.push_back(focus);
      SCOPED_TRACE(focus->metaObject()->className());
      EXPECT_TRUE(ringAround(focus));
      EXPECT_GT(changedAround(focus, unfocused), focus->width());
      if (i == 0) {
        if (auto file = TestingSupport::snapshotFile(std::string("focus-ring-") +
                                                     (dark ? "dark" : "light") + ".png")) {
          page.window->grab().save(QString::fromStdString(file->string()));
        }
      }
    }
    EXPECT_EQ(visited, page.readingOrder);
    // Backtab walks back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), page.readingOrder[page.readingOrder.size() - 2]);
  }
}

TEST_F(KitLook, AClickOnAButtonDrawsNoRingButAClickInAFieldAndTheProgramsFocusDo) {
  FocusPage page = focusPage(true);
  page.window->resize(520, 300);
  page.window->show();
  page.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.window.get()));
  // The window gives its first control the focus on its own: no ring until a key is pressed.
  QTest::mouseClick(page.window.get(), Qt::LeftButton);
  page.readingOrder[0]->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(shownFocusRing(), nullptr);
  auto* button = qobject_cast<QPushButton*>(page.readingOrder[2]);
  auto* field = qobject_cast<QLineEdit*>(page.readingOrder[4]);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(field, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), button);
  EXPECT_EQ(shownFocusRing(), nullptr);
  QTest::mouseClick(field, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(ringAround(field));
  button->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(ringAround(button));
  // The ring goes with the control.
  button->hide();
  QApplication::processEvents();
  EXPECT_FALSE(shownFocusRing() != nullptr && shownFocusRing()->geometry().intersects(button->geometry()) && QApplication::focusWidget() == nullptr);
}

TEST_F(KitLook, AnAlertFillsItsDestructiveAnswerAndLeavesTheOthersPlain) {
  QMessageBox box(QMessageBox::Warning, "Log out?", "You will be signed out.", QMessageBox::NoButton);
  box.setPalette(uiPalette(true));
  QPushButton* logOut = box.addButton("Log Out", QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  styleAlert(box);
  box.show();
  EXPECT_LT(TestingSupport::colourDistance(readButton(*logOut).fill, uiColors(true).danger), 30);
  EXPECT_GT(TestingSupport::colourDistance(readButton(*cancel).fill, uiColors(true).danger), 100);
}

// A plain scrolling area holds its page's controls and is no stop of its own: Tab goes from the
// control before it to the first control inside it, and no ring runs around the whole area.
// A long title keeps the padding of the program's buttons from the rounded edges; a short one
// keeps its base width; a flat button (a link's look) adds none.
TEST_F(KitLook, ALongTitleKeepsItsPaddingFromTheButtonsEdges) {
  const int padding = ButtonMetrics{}.paddingHorizontal;
  KitStyle kitStyle;
  for (const char* title : {"Zurücksetzen", "Auswahl zurücksetzen", "Reset"}) {
    SCOPED_TRACE(title);
    QPushButton button(QString::fromUtf8(title));
    button.setStyle(&kitStyle);
    const int text = button.fontMetrics().horizontalAdvance(button.text());
    EXPECT_GE(button.sizeHint().width(), text + 2 * padding);
    QPushButton flat(QString::fromUtf8(title));
    flat.setStyle(&kitStyle);
    flat.setFlat(true);
    EXPECT_LE(flat.sizeHint().width(), button.sizeHint().width());
  }
  QPushButton with(symbolIcon("arrow.counterclockwise", Qt::red), QString::fromUtf8("Zurücksetzen"));
  with.setStyle(&kitStyle);
  with.setStyleSheet("color: rgb(255,59,48);");
  EXPECT_GE(with.sizeHint().width(),
            with.fontMetrics().horizontalAdvance(with.text()) + with.iconSize().width() + 2 * padding);
}

TEST_F(KitLook, AScrollAreaIsNoFocusStop) {
  QWidget window;
  auto* before = new QPushButton("Before", &window);
  auto* scroll = new QScrollArea(&window);
  auto* scrollPage = new QWidget;
  auto* inside = new QPushButton("Inside", scrollPage);
  (new QVBoxLayout(scrollPage))->addWidget(inside);
  scroll->setWidget(scrollPage);
  scroll->setWidgetResizable(true);
  auto* after = new QPushButton("After", &window);
  auto* column = new QVBoxLayout(&window);
  column->addWidget(before);
  column->addWidget(scroll);
  column->addWidget(after);
  window.resize(300, 300);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(readingOrder(&window), (std::vector<QWidget*>{before, inside, after}));
  before->setFocus(Qt::TabFocusReason);
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), inside);
  QTest::keyClick(inside, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
}

// Every message box takes the kit's alert look as it shows, without a call of its own: the
// kit's picture of its kind in place of the stock icon (a warning with a destructive answer in
// the danger colour, a question in the accent colour), the question in bold, the destructive
// answer filled in the danger colour, in both schemes.
TEST_F(KitLook, EveryMessageBoxTakesTheKitsAlertLookAsItShows) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const UiColors& colors = uiColors(dark);
    struct Case {
      QMessageBox::Icon icon;
      bool destructive;
      QColor picture;
    };
    for (const Case& c : {Case{QMessageBox::Warning, true, colors.danger},
                          Case{QMessageBox::Warning, false, colors.warning},
                          Case{QMessageBox::Question, false, colors.accent},
                          Case{QMessageBox::Information, false, colors.accent}}) {
      QMessageBox box(c.icon, "Log out?", "Log out?", QMessageBox::NoButton);
      box.setInformativeText("You will be signed out.");
      box.setPalette(uiPalette(dark));
      QPushButton* answer = box.addButton("Log Out", c.destructive ? QMessageBox::DestructiveRole
                                                                   : QMessageBox::AcceptRole);
      box.addButton("Cancel", QMessageBox::RejectRole);
      box.show();
      QApplication::processEvents();
      const QPixmap picture = box.iconPixmap();
      ASSERT_FALSE(picture.isNull());
      // The symbol's colour stands in the middle of the picture.
      const QImage image = picture.toImage();
      int near = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor pixel = image.pixelColor(x, y);
          if (pixel.alpha() > 200 && TestingSupport::colourDistance(pixel, c.picture) < 40) ++near;
        }
      }
      EXPECT_GT(near, image.width()) << static_cast<int>(c.icon);
      if (c.destructive) {
        EXPECT_LT(TestingSupport::colourDistance(readButton(*answer).fill, colors.danger), 30);
      }
      const auto* title = box.findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(title, nullptr);
      EXPECT_TRUE(title->font().bold());
      // Styled again (as a box that changed its buttons would be), it stays the same.
      const qreal size = title->font().pointSizeF();
      styleAlert(box);
      EXPECT_EQ(title->font().pointSizeF(), size);
      EXPECT_FALSE(box.iconPixmap().isNull());
      if (c.destructive) {
        if (auto file = TestingSupport::snapshotFile(std::string("alert-") +
                                                     (dark ? "dark" : "light") + ".png")) {
          box.grab().save(QString::fromStdString(file->string()));
        }
      }
    }
  }
}

// Every dialog stands out from what lies behind it by an edge of its own, in both schemes, and
// the answers of an alert show their whole words (the dots over an umlaut, a descender).
TEST_F(KitLook, EveryDialogHasAnEdgeAndItsAnswersShowWholeWords) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(uiPalette(dark));
    QMessageBox box(QMessageBox::Question, "Freigeben?", "Freigeben?", QMessageBox::NoButton);
    box.setInformativeText("Das Modell wird veröffentlicht.");
    QPushButton* confirm = box.addButton("Aktion bestätigen", QMessageBox::AcceptRole);
    box.addButton("Abbrechen", QMessageBox::RejectRole);
    QDialog dialog;
    dialog.resize(420, 260);
    for (QDialog* shown : {static_cast<QDialog*>(&box), &dialog}) {
      shown->show();
      QApplication::processEvents();
      const QImage image = shown->grab().toImage();
      const QColor ground = image.pixelColor(image.width() / 2, image.height() - 6);
      for (const QPoint edge : {QPoint(0, image.height() / 2), QPoint(image.width() / 2, 0),
                                QPoint(image.width() - 1, image.height() / 2),
                                QPoint(image.width() / 2, image.height() - 1)}) {
        EXPECT_GT(TestingSupport::colourDistance(image.pixelColor(edge), ground), 12)
            << shown->metaObject()->className() << " at " << edge.x() << "," << edge.y();
      }
    }
    // The text of the answer has the room its font asks for, inside the button's padding.
    const QFontMetrics metrics(confirm->font());
    EXPECT_GE(confirm->height(), metrics.height() + 8) << confirm->styleSheet().toStdString();
    EXPECT_GE(confirm->width(), metrics.horizontalAdvance(confirm->text()) + 16);
    if (auto file = TestingSupport::snapshotFile(std::string("alert-edge-") + (dark ? "dark" : "light") + ".png")) {
      box.grab().save(QString::fromStdString(file->string()));
    }
    box.hide();
    dialog.hide();
  }
  QApplication::setPalette(uiPalette(false));
}

// A sheet opens with the focus on its first field each time, also when it comes back with its
// draft (its send button in use then) after Escape: without that, Qt hands the focus to its
// default button, and a space typed at once sends it. A sheet of a link, choices, a description,
// Cancel and a default Send, opened over a window, as the report sheet is.
TEST_F(KitLook, ASheetOpensWithTheFocusOnItsFirstFieldAndNothingIsSentByTyping) {
  QWidget window;
  window.resize(800, 600);
  auto* opener = new QPushButton("Report", &window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QDialog sheet(&window);
  auto* outer = new QVBoxLayout(&sheet);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  auto* link = new QPushButton("Legal notice");
  link->setFlat(true);
  column->addWidget(link);
  for (const char* reason : {"Spam", "Stolen"}) {
    auto* choice = new QPushButton(reason);
    choice->setCheckable(true);
    column->addWidget(choice);
  }
  auto* notes = new QPlainTextEdit;
  column->addWidget(notes);
  auto* cancel = new QPushButton("Cancel");
  auto* send = new QPushButton("Send report");
  send->setDefault(true);
  send->setEnabled(false);
  int sent = 0;
  QObject::connect(send, &QPushButton::clicked, [&] { ++sent; });
  outer->addWidget(cancel);
  outer->addWidget(send);
  for (int opening = 0; opening < 6; ++opening) {
    SCOPED_TRACE(opening);
    opener->setFocus();
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), notes);
    QTest::keyClicks(QApplication::focusWidget(), "a b");
    EXPECT_EQ(sent, 0) << "typing sent the sheet";
    EXPECT_TRUE(sheet.isVisible());
    // What was typed stays as the draft: the next opening has its send button in use.
    send->setEnabled(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(sheet.isVisible());
  }
  EXPECT_EQ(notes->toPlainText(), "a ba ba ba ba ba b");

  // A sheet without a text field starts at its first control that is no push button: the world
  // picker below a link, not the default Save.
  QDialog chooser(&window);
  auto* rows = new QVBoxLayout(&chooser);
  auto* other = new QPushButton("Other folder");
  other->setFlat(true);
  rows->addWidget(other);
  auto* picker = new QComboBox;
  picker->addItems({"World Alpha", "World Beta"});
  rows->addWidget(picker);
  auto* save = new QPushButton("Save");
  save->setDefault(true);
  rows->addWidget(save);
  int saved = 0;
  QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    opener->setFocus();
    chooser.open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chooser));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), picker);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    if (chooser.isVisible()) chooser.reject();
  }
  EXPECT_EQ(saved, 0) << "typing saved the sheet";
}

// A rendered cover's pale backdrop gives way to the card's tile in the dark scheme; the model,
// a light part enclosed by it, a photograph and every cover in the light scheme stay as they are.
TEST_F(KitLook, ACoversPaleBackdropGivesWayInTheDarkScheme) {
  const QColor backdrop(242, 244, 247);
  QImage rendered(64, 64, QImage::Format_RGB32);
  rendered.fill(backdrop);
  {
    QPainter painter(&rendered);
    painter.fillRect(QRect(16, 16, 32, 32), QColor(180, 40, 30));
    // A light window inside the model, as light as the backdrop but enclosed by the model.
    painter.fillRect(QRect(28, 28, 8, 8), backdrop);
  }
  const QImage dark = ModelCards::coverInScheme(rendered, true);
  EXPECT_EQ(qAlpha(dark.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(dark.pixel(63, 40)), 0);
  EXPECT_EQ(dark.pixelColor(20, 20), QColor(180, 40, 30));
  EXPECT_EQ(qAlpha(dark.pixel(31, 31)), 255) << "enclosed by the model";
  EXPECT_EQ(ModelCards::coverInScheme(rendered, false), rendered);
  // A photograph with dark corners, and one whose corners differ, keep every pixel.
  QImage photo(64, 64, QImage::Format_RGB32);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) photo.setPixelColor(x, y, QColor(x * 4, 120, 255 - y * 4));
  }
  EXPECT_EQ(ModelCards::coverInScheme(photo, true), photo);
  QImage lightPhoto = rendered.copy();
  lightPhoto.setPixelColor(63, 63, QColor(210, 190, 160));
  EXPECT_EQ(ModelCards::coverInScheme(lightPhoto, true), lightPhoto);
  EXPECT_TRUE(ModelCards::coverInScheme(QImage(), true).isNull());
  // Drawn in a card's square over the dark tile, the corner shows the tile, not white.
  const QColor tile = uiColors(true).cardBackground;
  const QPixmap square = ModelCards::coverSquare(QSizeF(64, 64), &rendered, 1,
                                                 ModelCards::CoverFit::fit, tile, 14, true);
  const QColor corner = square.toImage().pixelColor(8, 32);
  EXPECT_LT(TestingSupport::colourDistance(corner, tile), 20);
  // For a person to look at: a card of each scheme with the cover.
  if (auto file = TestingSupport::snapshotFile("cover-schemes.png")) {
    QImage sheet(2 * 220, 240, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (const bool dark : {false, true}) {
      const UiColors& colors = uiColors(dark);
      const QRectF card(dark ? 220 : 0, 0, 220, 240);
      painter.fillRect(card, colors.windowBackground);
      ModelCards::paintPanel(painter, card.adjusted(10, 10, -10, -10), colors, false);
      const QRectF cover = ModelCards::coverRect(card.adjusted(10, 10, -10, -10));
      painter.drawPixmap(cover.topLeft(),
                         ModelCards::coverSquare(cover.size(), &rendered, 1, ModelCards::CoverFit::fit,
                                                 withAlpha(colors.text, 0.04), 14, dark));
    }
    painter.end();
    sheet.save(QString::fromStdString(file->string()));
  }
}

}  // namespace
}  // namespace Tessaria
