// The widget kit's cards, banners and links on Qt's offscreen platform (set here for the test
// process): what a click reaches, how a long message grows its banner, where the legal links
// lead and when they stack.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTest>
#include <cstdlib>
#include <string>

#include "platform/ui/block_picker_parts.hpp"
#include "platform/ui/commands.hpp"
#include "platform/ui/drafts.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/loading_indicator.hpp"
#include "platform/ui/model_cards.hpp"
#include "platform/ui/page_frames.hpp"
#include "platform/ui/page_parts.hpp"
#include "platform/ui/preview_interaction_hint.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "support/offscreen_application.hpp"

namespace Tessaria {
namespace {

using namespace UI;

// Holds the one QApplication that the suite's tests share. Qt allows a single application object
// in a process and needs it before the first widget is constructed, so it belongs to the suite and
// not to a single test. The tests of both namespace blocks below run on it.
class SharedWidgets : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_ui_tests");
  }
  static void TearDownTestSuite() {
    // By now the tests' own widgets are gone, since they live on the stack of their test bodies or
    // as children of those. Widgets must not outlive the application.
    delete application_;
    application_ = nullptr;
  }
  static inline QApplication* application_ = nullptr;
};

// A view's fields as a draft and back into the fields of a view built again: as typed (the
// view's handlers hear the edits), read-only fields left alone.
TEST_F(SharedWidgets, ADraftOfNamedFieldsComesBackAsTyped) {
  // Builds the same five fields in the same order for each page, so an index means the same field
  // in each list: 0 line, 1 area, 2 tick, 3 picker, 4 locked. The static casts below rely on that
  // order. The page owns the fields.
  const auto build = [](QWidget& page) {
    auto* line = new QLineEdit(&page);
    auto* area = new QPlainTextEdit(&page);
    auto* tick = new QCheckBox(&page);
    auto* picker = new QComboBox(&page);
    picker->addItems({"Spam", "Copyright", "Other"});
    auto* locked = new QLineEdit(&page);
    return UI::DraftFields{{"name", line}, {"body", area}, {"tick", tick}, {"reason", picker}, {"locked", locked}};
  };
  QWidget before;
  const UI::DraftFields typed = build(before);
  static_cast<QLineEdit*>(typed[0].second)->setText("Tower");
  static_cast<QPlainTextEdit*>(typed[1].second)->setPlainText("draft text");
  static_cast<QCheckBox*>(typed[2].second)->setChecked(true);
  static_cast<QComboBox*>(typed[3].second)->setCurrentIndex(2);
  // In this first view the field is still writable. Only its counterpart in the second view
  // becomes read-only, so the check on it further down is about restoring.
  static_cast<QLineEdit*>(typed[4].second)->setText("kept out");
  const Draft draft = UI::draftOf(typed);
  EXPECT_FALSE(draft.isEmpty());

  QWidget again;
  const UI::DraftFields fields = build(again);
  auto* locked = static_cast<QLineEdit*>(fields[4].second);
  locked->setReadOnly(true);
  QString edited;
  // textEdited is emitted for a user's edits and not for a plain setText, so hearing it here shows
  // that restoring counts as typing for the view's handlers.
  QObject::connect(static_cast<QLineEdit*>(fields[0].second), &QLineEdit::textEdited,
                   [&edited](const QString& text) { edited = text; });
  // No entry has the index -1, so the 2 expected below can only have come through the signal.
  // activated, too, stays silent when code merely sets the current index.
  int chosen = -1;
  QObject::connect(static_cast<QComboBox*>(fields[3].second), &QComboBox::activated, [&chosen](int index) { chosen = index; });
  UI::restoreDraft(draft, fields);
  EXPECT_EQ(edited, "Tower");
  EXPECT_EQ(static_cast<QPlainTextEdit*>(fields[1].second)->toPlainText(), "draft text");
  EXPECT_TRUE(static_cast<QCheckBox*>(fields[2].second)->isChecked());
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(locked->text(), "");

  // Kept and given back by kind and item; nothing for another item.
  UI::keepDraft("sheet", "item-1", typed);
  QWidget third;
  const UI::DraftFields other = build(third);
  // This overload looks the draft up by kind and item and returns whether it found one. The wrong
  // item is tried first, while the fields are still untouched.
  EXPECT_FALSE(UI::restoreDraft("sheet", "item-2", other));
  EXPECT_EQ(static_cast<QLineEdit*>(other[0].second)->text(), "");
  EXPECT_TRUE(UI::restoreDraft("sheet", "item-1", other));
  EXPECT_EQ(static_cast<QLineEdit*>(other[0].second)->text(), "Tower");
  // The kept draft lies in a store outside this test, so it is taken out again and no later test
  // in the process finds it.
  Drafts::ofRun().discard("sheet", "item-1");
}

TEST_F(SharedWidgets, AnActionCardTakesClicksOnItsWholeSurfaceOnce) {
  int runs = 0;
  SettingsActionCard card("Profile", "cube.box.fill", false, [&] { ++runs; });
  // The width is fixed at 360 because the points clicked below are given in pixels: 3 is near the
  // left edge and 350 near the right one.
  card.resize(360, card.sizeHint().height());
  card.show();
  // The padding's corner, the title, the chevron.
  for (const QPoint point : {QPoint(3, card.height() / 2), QPoint(70, card.height() / 2),
                             QPoint(350, card.height() / 2)}) {
    QTest::mouseClick(&card, Qt::LeftButton, {}, point);
  }
  // One run for each of the three clicks: no spot is dead, and none fires the action twice.
  EXPECT_EQ(runs, 3);
  // Disabled, the card ignores a click on a spot that worked a moment ago, and the count stays at
  // 3.
  card.setEnabled(false);
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(70, card.height() / 2));
  EXPECT_EQ(runs, 3);
  // The large variant is at least 78 high.
  SettingsActionCard large("Profile", "cube.box.fill", true, [] {});
  EXPECT_GE(large.sizeHint().height(), 78);
}

TEST_F(SharedWidgets, ADisclosureCardAsksItsOwnerToOpen) {
  bool expanded = false;
  // The callback needs the card, yet is handed to the card's own constructor. It goes through this
  // pointer, which is set right after construction and before the click that runs the callback.
  SettingsDisclosureCard* cardPointer = nullptr;
  SettingsDisclosureCard card("Design", "paintpalette.fill", false, [&](bool expand) {
    expanded = expand;
    cardPointer->setExpanded(expand);
  });
  cardPointer = &card;
  auto* content = new QWidget(&card);
  content->setFixedHeight(40);
  card.disclosedLayout()->addWidget(content);
  card.resize(360, 200);
  card.show();
  // Measured before the click, as the base for the growth checked at the end.
  const int collapsed = card.sizeHint().height();
  EXPECT_FALSE(content->isVisible());
  // The click goes to the first button found inside the card, not to the card itself. The callback
  // then records the wish and opens the card.
  QTest::mouseClick(card.findChild<QAbstractButton*>(), Qt::LeftButton);
  EXPECT_TRUE(expanded);
  EXPECT_TRUE(content->isVisible());
  // The open card must have room for the content's fixed 40 and at least 16 more around it.
  EXPECT_GE(card.sizeHint().height(), collapsed + 40 + 16);
}

TEST_F(SharedWidgets, ALongMessageWrapsAndGrowsItsBanner) {
  // The styles differ in padding, symbol size and font, so the growth is checked for each of them.
  for (const StatusBanner::Style style :
       {StatusBanner::Style::desktop, StatusBanner::Style::inlined, StatusBanner::Style::gate}) {
    StatusBanner banner(nullptr, style);
    banner.show("Saved.", StatusBanner::Kind::success);
    const int oneLine = banner.heightForWidth(320);
    std::string text;
    for (int word = 0; word < 8; ++word) text += std::string(30, static_cast<char>('a' + word)) + " ";
    banner.show(text, StatusBanner::Kind::warning);
    // Eight lines at the least: well over twice the height.
    EXPECT_GT(banner.heightForWidth(320), oneLine * 2);
    EXPECT_EQ(banner.kind(), StatusBanner::Kind::warning);
  }
}

TEST_F(SharedWidgets, LegalLinksLeadToThePagesInTheLanguageAndStackWhenNarrow) {
  EXPECT_EQ(legalPageURL(LegalPage::withdrawal, "de", "https://tessaria.app"),
            "https://tessaria.app/account/withdrawal?lang=de");
  // The path is the same German word in either language; the language travels in the query alone.
  EXPECT_EQ(legalPageURL(LegalPage::privacy, "en", "https://tessaria.app"),
            "https://tessaria.app/datenschutz?lang=en");
  // The pages are those of the configured web site, a stand-in's too.
  EXPECT_EQ(legalPageURL(LegalPage::terms, "de", "https://127.0.0.1:8443/"),
            "https://127.0.0.1:8443/nutzungsbedingungen?lang=de");
  // A base address with a path of its own keeps it, and the page is appended after it. The base
  // above ends in a slash and this one does not; both give a single slash before the page.
  EXPECT_EQ(legalPageURL(LegalPage::legalNotice, "en", "http://localhost:9000/site"),
            "http://localhost:9000/site/rechtliches?lang=en");
  const LegalLinks::Texts texts{.opensBrowser = "Opens in the browser",
                                .legalNotice = "Legal notice",
                                .withdrawal = "Withdraw from the contract",
                                .licences = "Third-party licences",
                                .privacyShort = "Privacy",
                                .privacy = "Privacy policy",
                                .terms = "Terms of use"};
  // The two sets hold different links but follow the same rule: a row at a width of 900, a stack
  // at 120.
  for (const LegalLinks::Set set : {LegalLinks::Set::settings, LegalLinks::Set::footer}) {
    LegalLinks links(set, "https://tessaria.app");
    links.refresh(texts, "de");
    links.resize(900, 44);
    links.show();
    EXPECT_TRUE(links.showsRow());
    // The height comes from the links' own answer for the new width, as a layout would ask for it.
    links.resize(120, links.heightForWidth(120));
    EXPECT_FALSE(links.showsRow());
    EXPECT_GT(links.heightForWidth(120), links.heightForWidth(900));
  }
  LegalLinks settings(LegalLinks::Set::settings, "https://127.0.0.1:8443");
  settings.refresh(texts, "en");
  // The addresses come in the order of the links: legal notice, withdrawal, licences.
  EXPECT_EQ(settings.addresses()[0], "https://127.0.0.1:8443/rechtliches?lang=en");
  EXPECT_EQ(settings.addresses()[1], "https://127.0.0.1:8443/account/withdrawal?lang=en");
  // The licence text has a fixed address, which takes neither the site's base nor the language.
  EXPECT_EQ(settings.addresses()[2], std::string(leveldbLicenseURL));
  // The footer shows privacy by its short title and reads out the full one.
  LegalLinks footer(LegalLinks::Set::footer, "https://tessaria.app/");
  footer.refresh(texts, "en");
  const QList<QAbstractButton*> shown = footer.findChildren<QAbstractButton*>();
  // An assertion and not an expectation, because the lines below index the list and must not run
  // on a shorter one.
  ASSERT_EQ(shown.size(), 2);
  EXPECT_EQ(shown[0]->text(), "Privacy");
  EXPECT_EQ(shown[0]->accessibleName(), "Privacy policy");
  EXPECT_EQ(shown[1]->accessibleName(), "Terms of use");
  EXPECT_EQ(shown[1]->toolTip(), "Opens in the browser");
  EXPECT_EQ(footer.addresses()[1], "https://tessaria.app/nutzungsbedingungen?lang=en");
}

TEST_F(SharedWidgets, TheCloseButtonTakesClicksInsideItsCircleOnly) {
  int runs = 0;
  CloseButton button(34);
  QObject::connect(&button, &QAbstractButton::clicked, [&] { ++runs; });
  button.show();
  // With a side of 34 the centre is (17, 17) and the radius 17. The second point, (1, 1), is 16
  // away in both directions, about 22.6 from the centre: inside the square but outside the circle.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(17, 17));
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(runs, 1);
}

// A panel of a fixed height.
QWidget* panel(int height, QWidget* parent) {
  auto* widget = new QWidget(parent);
  // Fixes the smallest and the largest height at once, so a layout can change only the width and
  // the heights expected in the tests are exact.
  widget->setFixedHeight(height);
  return widget;
}

TEST_F(SharedWidgets, AdaptiveColumnsPlaceTwoPanelsBesideOrStacked) {
  QWidget host;
  // The gap is 24 and the leading column 420 wide, as the geometry below shows.
  auto* layout = new AdaptiveColumnsLayout(24, 420, &host);
  QWidget* leading = panel(300, &host);
  QWidget* trailing = panel(500, &host);
  layout->addWidget(leading);
  EXPECT_EQ(layout->heightForWidth(1000), 0);  // One panel: no room, nothing placed.
  layout->addWidget(trailing);
  layout->setGeometry(QRect(0, 0, 1000, 800));
  EXPECT_EQ(leading->geometry(), QRect(0, 0, 420, 300));
  // The trailing panel starts at 420 + 24 = 444 and takes the rest, 1000 - 444 = 556. Side by
  // side, the taller panel sets the height, 500.
  EXPECT_EQ(trailing->geometry(), QRect(444, 0, 556, 500));
  EXPECT_EQ(layout->heightForWidth(1000), 500);
  layout->setUsesColumns(false);
  layout->setGeometry(QRect(0, 0, 1000, 900));
  // Stacked, the trailing panel comes first and both take the full width. The leading one follows
  // at 500 + 24 = 524, and 524 + 300 gives the total of 824.
  EXPECT_EQ(trailing->geometry(), QRect(0, 0, 1000, 500));
  EXPECT_EQ(leading->geometry(), QRect(0, 524, 1000, 300));
  EXPECT_EQ(layout->heightForWidth(1000), 824);
  EXPECT_EQ(layout->sizeHint().width(), 1100);
}

TEST_F(SharedWidgets, ALongFileNameIsCutInTheMiddleAndTheButtonKeepsItsTitle) {
  ConversionResumeRow row("cube", [] {});
  // 132 characters, far more than fit in a row 420 wide. The two ends use different letters, so
  // the checks can tell which parts survive the cut.
  const QString name = QString(60, 'a') + "-castle-" + QString(60, 'b') + ".glb";
  row.setTexts(name, "GLB", "Start conversion");
  row.resize(420, 80);
  row.show();
  // Lets the pending layout run, so that the name is read as cut for the final width.
  QApplication::processEvents();
  const QString shown = row.shownFilename();
  EXPECT_LT(shown.size(), name.size());
  EXPECT_TRUE(shown.startsWith("aaa"));
  EXPECT_TRUE(shown.endsWith("b.glb"));
  // The name gives way and not the button, which keeps at least the width it asks for.
  EXPECT_GE(row.actionButton()->width(), row.actionButton()->sizeHint().width());
  EXPECT_EQ(row.actionButton()->text(), "Start conversion");
}

TEST_F(SharedWidgets, TheMyModelsPlaceholderNamesItsAction) {
  int runs = 0;
  const std::pair<MyModelsEmptyKind, const char*> kinds[] = {
      {MyModelsEmptyKind::noModels, "myModels.mac.empty.convert"},
      {MyModelsEmptyKind::noMatches, "myModels.mac.empty.reset"}};
  for (const auto& [kind, identifier] : kinds) {
    // The count is shared by both rounds, so the 2 expected after the loop means one run for each
    // kind of placeholder.
    MyModelsEmptyState empty(kind, [&] { ++runs; });
    empty.setTexts("No models yet", std::string(300, 'm').c_str(), "Convert");
    EXPECT_EQ(empty.actionButton()->objectName(), identifier);
    // The height asked for is far too small on purpose: the placeholder has to hold its own floor
    // of 380.
    empty.resize(800, 100);
    EXPECT_GE(empty.height(), 380);
    empty.actionButton()->click();
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(hostedModelPageSurface(true), QColor(30, 30, 30));
  EXPECT_EQ(hostedModelPageSurface(false), QColor(250, 250, 250));
}

TEST_F(SharedWidgets, TheDetailPreviewTakesTheHeightLeft) {
  struct Case {
    int headerHeight;
    int previewHeight;
  };
  // 900 high: 58 above the header, 12 and 12 around the preview, 60 of actions, 16 below.
  const Case cases[] = {{100, 900 - 58 - 100 - 12 - 12 - 60 - 16}, {2000, 0}};
  for (const Case& c : cases) {
    auto* preview = new QWidget;
    ModelDetailFrame frame(panel(c.headerHeight, nullptr), preview, panel(60, nullptr));
    frame.resize(800, 900);
    frame.show();
    EXPECT_EQ(preview->height(), c.previewHeight) << c.headerHeight;
    // The width is 32 less than the frame's 800, whatever the header's height.
    EXPECT_EQ(preview->width(), 768);
  }
}

TEST_F(SharedWidgets, TheWorldListTakesAtMostAThirdOfTheScreen) {
  struct Case {
    bool empty;
    int listHeight;
    bool scrolls;
    int areaHeight;
  };
  // A list of 120 fits and is shown whole. One of 900 is held to 320, just under a third of the
  // frame's 1000, and scrolls. The last case has the same tall list, but the empty state wins and
  // its area takes no height.
  const Case cases[] = {{false, 120, false, 120}, {false, 900, true, 320}, {true, 900, false, 0}};
  for (const Case& c : cases) {
    auto* preview = new QWidget;
    WorldPreviewFrame frame(panel(40, nullptr), panel(c.listHeight, nullptr), preview,
                            panel(50, nullptr));
    frame.setEmpty(c.empty);
    frame.resize(800, 1000);
    frame.show();
    EXPECT_EQ(frame.selectionScrolls(), c.scrolls) << c.listHeight;
    EXPECT_EQ(frame.selectionArea().height(), c.areaHeight) << c.listHeight;
    // Empty: the preview takes everything under the header.
    if (c.empty) {
      // 918: only the header's 40 and the fixed gaps come off, and nothing is kept for the list or
      // the lowest panel.
      EXPECT_EQ(preview->height(), 1000 - 16 - 40 - 10 - 16);
    }
  }
}

TEST_F(SharedWidgets, TheCoverPreviewIsSquareAndCapturingWaitsForIt) {
  int captures = 0;
  CoverSnapshotFrame frame(new QWidget, [&] { ++captures; }, [] {});
  frame.setTexts("Frame the cover", "Close", "Capture");
  frame.resize(900, 500);
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(frame.preview()->width(), frame.preview()->height());
  // In a frame wider than high, the height decides the side of the square.
  EXPECT_EQ(frame.preview()->height(), frame.preview()->parentWidget()->height());
  // While the preview is being built, a click on the capture button must not reach the callback,
  // but the user can still close the frame.
  frame.setBuildingPreview(true);
  QTest::mouseClick(frame.captureButton(), Qt::LeftButton);
  EXPECT_EQ(captures, 0);
  EXPECT_TRUE(frame.closeButton()->isEnabled());
  frame.setBuildingPreview(false);
  frame.captureButton()->click();
  EXPECT_EQ(captures, 1);
}

TEST_F(SharedWidgets, TheBlockPickerClosesOnEscapeAndItsCardsKeepTheirShape) {
  int closes = 0;
  BlockPickerFrame frame(new QWidget, new QWidget, [&] { ++closes; });
  frame.setTexts("Choose a block", "", "12 blocks", "Close");
  frame.resize(900, 700);
  frame.show();
  EXPECT_FALSE(frame.subtitleLabel()->isVisible());
  frame.closeButton()->click();
  // A shortcut answers only in the active window, so the frame is made active and given the focus
  // before the key is sent.
  QApplication::setActiveWindow(&frame);
  frame.setFocus();
  QTest::keyClick(&frame, Qt::Key_Escape);
  // One close from the button and one from Escape, both through the same callback.
  EXPECT_EQ(closes, 2);

  BlockPickerCard card(new QWidget);
  card.setTexts("Oak Planks", "");
  EXPECT_EQ(card.toolTip(), QString::fromUtf8("Oak Planks \u00b7 "));
  card.resize(180, card.heightForWidth(180));
  card.show();
  // A square preview as wide as the content; a one-line name still takes 38.
  EXPECT_EQ(card.preview()->geometry(), QRect(12, 12, 156, 156));
  EXPECT_EQ(card.nameLabel()->height(), 38);
  // The limit below depends on the font. With a line spacing of 15, two lines need 30 and the
  // minimum of 38 holds; with 22 they may take 44.
  card.setTexts(QString("Very long block name ").repeated(8), "minecraft:stone");
  // Cut at two lines.
  EXPECT_LE(card.nameLabel()->height(),
            std::max(38, 2 * card.nameLabel()->fontMetrics().lineSpacing()));
}

TEST_F(SharedWidgets, TheBusyOverlayDisablesWhatItCovers) {
  EXPECT_TRUE(LoadingIndicator(QString()).isLabelled());  // An empty title is still a title.
  EXPECT_FALSE(LoadingIndicator(std::nullopt).isLabelled());
  QWidget host;
  auto* form = new QWidget(&host);
  form->setGeometry(10, 10, 300, 200);
  // Declared after the host, so it is destroyed before the form it covers.
  LoadingOverlay overlay(form);
  host.show();
  EXPECT_FALSE(overlay.isVisible());
  EXPECT_TRUE(form->isEnabled());
  overlay.setBusy(true, std::nullopt);
  EXPECT_TRUE(overlay.isVisible());
  EXPECT_FALSE(form->isEnabled());
  EXPECT_EQ(overlay.geometry(), form->geometry());
  // The form moves and grows while busy. The overlay has to follow at once, as no events are
  // processed before the check.
  form->setGeometry(20, 20, 400, 300);
  EXPECT_EQ(overlay.geometry(), form->geometry());
  overlay.setBusy(false);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_FALSE(overlay.isVisible());
}

// The source word after a card's figures shows whole or not at all ("Umwandl…" reads as a fault);
// several words may lose their end.
TEST_F(SharedWidgets, ACardsTrailingWordShowsWholeOrNotAtAll) {
  QFont caption;
  caption.setPointSizeF(9);
  // Draws the text with the given right limit on a white image and returns the number of dark
  // pixels. Zero means that nothing was drawn, which tells a word left out from one cut short.
  const auto draw = [&](const QString& text, double right) {
    QImage image(400, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ModelCards::FigureRow row(painter, caption, 0, 0, right, Qt::black);
    row.trailingText(text, 0.85);
    // The painter must be finished before the image's pixels are read.
    painter.end();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) inked += QColor(image.pixel(x, y)).lightness() < 128;
    }
    return inked;
  };
  QFont shrunk = caption;
  // The same factor as passed to trailingText above, 9 * 0.85 = 7.65 points, so the width measured
  // here is that of the word at its smallest.
  shrunk.setPointSizeF(caption.pointSizeF() * 0.85);
  const double whole = QFontMetricsF(shrunk).horizontalAdvance("Umwandlung");
  // Room for the whole word (made smaller): drawn.
  EXPECT_GT(draw("Umwandlung", whole + 2), 0);
  // Room for all but its last letters: left out, not "Umwandl…".
  EXPECT_EQ(draw("Umwandlung", whole - 6), 0);
  // Several words: cut at the end.
  EXPECT_GT(draw("Aus dem Marktplatz geladen", whole), 0);
}

// A world's entry that does not fit its box keeps its beginning and its end (the edition).
TEST_F(SharedWidgets, AComboBoxCutsALongEntryInItsMiddle) {
  ElidingComboBox box;
  const QString world = QString::fromUtf8("World Beta (Tessaria) \u00b7 Bedrock");
  box.addItem(world);
  // Set before the size hint is read, so that the box is first wide enough for the whole entry.
  box.setSizeAdjustPolicy(QComboBox::AdjustToContents);
  box.resize(box.sizeHint());
  box.show();
  EXPECT_EQ(box.shownText(), world);
  EXPECT_EQ(box.toolTip(), world);
  box.resize(150, box.height());
  const QString cut = box.shownText();
  EXPECT_NE(cut, world);
  EXPECT_TRUE(cut.startsWith("World")) << cut.toStdString();
  // The cut may fall inside the last word, so only its final letters are checked.
  EXPECT_TRUE(cut.endsWith("rock")) << cut.toStdString();
}

// A label narrower than its text ends it in an ellipsis rather than cutting it off, and shows it
// whole again once it has the room; the whole text is its tooltip.
TEST_F(SharedWidgets, AnElidingLabelEndsALongNameInAnEllipsis) {
  const QString name = QString::fromUtf8("Schwarze Wolle");
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  auto* label = new ElidingLabel(name, &row);
  layout->addWidget(label);
  row.resize(400, 40);
  row.show();
  QApplication::processEvents();
  EXPECT_EQ(label->text(), name);
  // The smallest width has to be below that of the text, or the layout could not make the label
  // narrower than its name.
  EXPECT_LT(label->minimumSizeHint().width(), label->fontMetrics().horizontalAdvance(name));
  // Room for about six letters, with 20 more towards the layout's margins. The exact cut depends
  // on the font, so only the beginning and the ellipsis are checked.
  row.resize(label->fontMetrics().horizontalAdvance("Schwar") + 20, 40);
  QApplication::processEvents();
  EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
  EXPECT_TRUE(label->text().startsWith("Sch")) << label->text().toStdString();
  EXPECT_EQ(label->toolTip(), name);
  // text() returned the cut form a moment ago. The full name coming back shows that it is kept
  // apart from what is displayed.
  row.resize(400, 40);
  QApplication::processEvents();
  EXPECT_EQ(label->text(), name);
}

// The move hint centres over the preview, and beside a panel laid over the preview's left, clear
// of it.
TEST_F(SharedWidgets, TheMoveHintStandsBesideAPanelOverThePreview) {
  QWidget preview;
  preview.resize(900, 500);
  auto* hint = new PreviewInteractionHint("Move me", &preview);
  preview.show();
  QApplication::processEvents();
  EXPECT_NEAR(hint->geometry().center().x(), 450, 2);
  hint->setCoveredLeft(440);
  EXPECT_GE(hint->geometry().left(), 440);
  // The part left free runs from 440 to 900, and its middle is (440 + 900) / 2 = 670. The
  // tolerance of 2 takes up the rounding of whole pixels.
  EXPECT_NEAR(hint->geometry().center().x(), 670, 2);
  hint->setCoveredLeft(0);
  EXPECT_NEAR(hint->geometry().center().x(), 450, 2);
}

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

// A screen's key clicks its button only while the screen and the button are on screen and the
// button is enabled; two screens of one window each answer their own key.
TEST_F(SharedWidgets, ACommandsKeyClicksItsButtonOnlyWhileItCouldBeClicked) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* screen = new QWidget(&window);
  auto* other = new QWidget(&window);
  layout->addWidget(screen);
  layout->addWidget(other);
  auto* refresh = new QPushButton("Refresh", screen);
  int refreshes = 0;
  int renames = 0;
  QObject::connect(refresh, &QPushButton::clicked, [&] { ++refreshes; });
  addButtonCommand(screen, CommandKeys::refresh(), refresh);
  addCommand(other, CommandKeys::rename(), [&] { ++renames; });
  // Binding the key to the button also names the key in its tooltip.
  EXPECT_EQ(refresh->toolTip(), "Refresh (F5)");
  window.show();
  QApplication::setActiveWindow(&window);
  window.setFocus();

  // The key is sent to the window and not to a screen or a button, so a click can only come about
  // through the command.
  const auto press = [&](int key) { QTest::keyClick(&window, Qt::Key(key)); };
  press(Qt::Key_F5);
  press(Qt::Key_F2);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(renames, 1);
  // From here one obstacle at a time stands in the way: the button disabled, then hidden, then its
  // screen hidden. Each is undone before the next, so that none hides the effect of another.
  refresh->setEnabled(false);
  press(Qt::Key_F5);
  refresh->setEnabled(true);
  refresh->hide();
  press(Qt::Key_F5);
  refresh->show();
  screen->hide();
  press(Qt::Key_F5);
  other->hide();
  press(Qt::Key_F2);
  EXPECT_EQ(refreshes, 1) << "disabled, hidden or on a hidden screen: the key does nothing";
  EXPECT_EQ(renames, 1);
  // With the last obstacle gone the same key works again, so the command was only held back and
  // not lost.
  screen->show();
  press(Qt::Key_F5);
  EXPECT_EQ(refreshes, 2);
}

}  // namespace
}  // namespace Tessaria
