// The window on Qt's offscreen platform (set here for the test process): the sign-in gate while
// nobody is signed in, the shell once someone is, the settings command and panel, the frame's
// measures at several window sizes, and logging out. TESSARIA_WRITE_SNAPSHOTS=<folder> writes
// the grabbed images there.
#include "app/main_window.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QScrollArea>
#include <QScrollBar>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "account/views/account_management_view.hpp"
#include "account/views/password_reset_view.hpp"
#include "account/views/sign_in_view.hpp"
#include "app/account_layout.hpp"
#include "app/admin_workspace.hpp"
#include "app/app_test_support.hpp"
#include "app/login_gate_view.hpp"
#include "app/settings_panel.hpp"
#include "app/profile_host.hpp"
#include "app/sidebar_view.hpp"
#include "app/tab_host.hpp"
#include "app/window_layout.hpp"
#include "app/window_test_stores.hpp"
#include "conversion/conversion_services.hpp"
#include "convert/convert_view.hpp"
#include "library/library_test_support.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "localization/localizer.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/upload_screen_view.hpp"
#include "marketplace/views/admin_users_view.hpp"
#include "marketplace/views/publisher_profile_model.hpp"
#include "platform/ui/icon_button.hpp"
#include "platform/ui/settings_cards.hpp"
#include "platform/ui/shared_controls.hpp"
#include "platform/ui/status_banner.hpp"
#include "platform/ui/ui_colors.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

// Drives real main windows over local stores inherited from the stores base: a test changes the
// router, the session, the theme or the language, or clicks a widget, and then reads widgets,
// measures or grabbed pixels. One application serves the suite, while the fixture object with its
// stores base is built again for each test. The helpers that follow carry the rules on timing: run
// the events before measuring, and send the deferred deletes before asking whether a page is gone.
class MainWindowTest : public ::testing::Test, protected TestingSupport::WindowTestStores {
 protected:
  MainWindowTest() : WindowTestStores("tessaria-window") {}

  // Qt allows one application object per process and needs it before the first widget is made, so
  // it is created once for the suite and not in the constructor, which runs again for each test.
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_window_tests");
  }
  // Before Qt's own statics go at exit.
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  // Shows the window, lets it settle and renders it into an image, which is also written out when
  // a snapshot path is given for that name. The window stays visible afterwards, so tests call
  // this to show and lay out a window as well as for the picture. The image is in device pixels:
  // compare its size only after dividing by its device pixel ratio.
  QImage grab(QWidget& window, const std::string& snapshotName) {
    window.show();
    QApplication::processEvents();
    // The second pass picks up work that the first one set going, such as layout changes that
    // follow from the window being shown; a picture taken too early could hold half-laid-out
    // parts.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    if (const auto file = TestingSupport::snapshotFile(snapshotName)) {
      image.save(QString::fromStdString(file->string()));
    }
    return image;
  }

  // Runs the events so that the layout has taken the new size before a test reads a measure. While
  // the window is hidden Qt holds its resize event back until it is shown, so tests that measure
  // the parts inside show the window as well.
  static void resize(MainWindow& window, int width, int height) {
    window.resize(width, height);
    QApplication::processEvents();
  }

  // A library of its own under `folders` for the windows made next (the suite's other window
  // tests write the shared one at the same time), with one saved model in it.
  SavedModelRecord saveTowerIn(const TestingSupport::ScratchFolder& folders) {
    // Call this before the window is made, and keep the folder alive longer than the window: the
    // tests declare the folder first, so that it is destroyed last.
    window_.libraryRoots = {folders.path() / "support", folders.path() / "documents"};
    SavedModelLibrary::Options options;
    options.roots = window_.libraryRoots;
    options.loadsInBackground = false;
    options.runner = &TestingSupport::testTaskRunner();
    options.languageCode = [] { return std::string("en"); };
    // The library belongs to the user signed in now, so somebody must be signed in, and the window
    // has to be opened for that same user to find the model. The object itself goes at the return;
    // what remains is what it saved and the record handed back.
    SavedModelLibrary library(session_.currentUser()->userID, options);
    return TestingSupport::saveNow(library, TestingSupport::sampleContent("Tower.stl"));
  }

  // Owned by the suite: set before its first test and deleted after its last, so a test may use it
  // but must not delete it.
  static inline QApplication* application_ = nullptr;
};

// Distinct colours in a coarse sample: a blank or single-colour image has one.
std::size_t sampledColours(const QImage& image) {
  std::set<QRgb> colours;
  // Every seventh pixel in both directions is enough: a picture of 1440x920 pixels gives 206
  // columns and 132 rows, so 27192 samples instead of more than 1.3 million. Very small details
  // can fall between the samples, so callers compare the count with a low bound and not with an
  // exact number.
  for (int y = 0; y < image.height(); y += 7) {
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  }
  return colours.size();
}

// Takes a point in the window's own coordinates and scales it to the image's pixels: at a ratio of
// 2 the point (600, 900) is read at (1200, 1800). The result runs from 0 for black to 255 for
// white. The point must lie inside the image.
int lightness(const QImage& image, int x, int y) {
  const qreal ratio = image.devicePixelRatio();
  return QColor(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio))).lightness();
}

using TestingSupport::shownView;

// Sends the key to the widget that has the focus, as a keyboard would, and to the window when
// nothing has it. A widget that ignores the key passes it up to its parents, so the place of the
// focus decides which handler hears it first. On return the closed pages have been deleted, and
// pointers to them must not be used again.
void pressEscape(MainWindow& window) {
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                            : static_cast<QWidget*>(&window);
  QTest::keyClick(target, Qt::Key_Escape);
  QApplication::processEvents();
  // processEvents leaves objects marked with deleteLater waiting when it is called from outside an
  // event loop, as here. Sending those events by hand makes a closed page really go, so that a
  // search among the children no longer finds it.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Fills in just enough to open a detail page and recognise it again by its id; the other fields
// keep their defaults.
MarketplaceModel sampleModel(const std::string& id, const std::string& title) {
  MarketplaceModel model;
  model.id = id;
  model.title = title;
  model.totalBlocks = 1234;
  return model;
}

TEST_F(MainWindowTest, PaintsTheShellInBothSchemesLanguagesAndTwoSizes) {
  struct Case {
    AppThemeStore::ThemeMode theme;
    AppLanguageStore::AppLanguage language;
    const char* name;
  };
  // Two schemes times two languages. One window goes through all four, so each case after the
  // first also checks a live switch from the one before it, and not only a fresh start.
  const Case cases[] = {
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::english, "light-en"},
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::english, "dark-en"},
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::german, "light-de"},
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::german, "dark-de"},
  };
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    themeStore_.setThemeMode(c.theme);
    languageStore_.setLanguage(c.language);
    // A live change of language is followed by this call throughout these tests. A change of theme
    // reaches the window from its store without one, as the test of the open detail further down
    // relies on.
    window.languageChanged();
    const bool dark = c.theme == AppThemeStore::ThemeMode::dark;
    // Wide, with the panel beside the content; narrow, with the panel floating over it.
    resize(window, 1440, 920);
    window.router().setShowSettings(true);
    QImage image = grab(window, std::string("shell-wide-") + c.name + ".png");
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(1440, 920));
    EXPECT_GT(sampledColours(image), 20U);
    EXPECT_FALSE(window.windowLayout()->panelFloats());
    // The full sidebar is 178 wide and the compact one below 88. Beside a panel of 420 the content
    // is left at most 1440 - 178 - 420 = 842 here, while at 1000 the same sum would leave 402, and
    // there the panel floats instead.
    EXPECT_EQ(window.sidebar()->width(), 178);
    EXPECT_EQ(window.settingsPanel()->width(), 420);
    // Compares both ways: a dark scheme must give a lightness under 80 at this point near the
    // bottom edge, and a light scheme must give 80 or more. A scheme that failed to switch is
    // therefore caught in either direction.
    EXPECT_EQ(dark, lightness(image, 600, 900) < 80);

    resize(window, 1000, 700);
    image = grab(window, std::string("shell-narrow-") + c.name + ".png");
    EXPECT_TRUE(window.windowLayout()->panelFloats());
    EXPECT_TRUE(window.sidebar()->isCompact());
    EXPECT_EQ(window.sidebar()->width(), 88);
    EXPECT_TRUE(window.windowLayout()->dimming()->isVisible());
    // Under the floating panel the sidebar is disabled and not merely dimmed, so that neither the
    // mouse nor the keyboard can change the tab behind the panel.
    EXPECT_FALSE(window.sidebar()->isEnabled());
    window.router().setShowSettings(false);
    // The grab is needed for more than its picture: it runs the events after the panel has closed,
    // before the sidebar is checked.
    grab(window, std::string("shell-narrow-closed-") + c.name + ".png");
    EXPECT_TRUE(window.sidebar()->isEnabled());
  }
}

// The widgets of a type without Qt's meta-object (which findChildren cannot tell apart).
template <class View>
std::vector<View*> childrenOfType(QWidget& parent) {
  // Walks all descendants, hidden ones too, so callers test visibility themselves; the parent is
  // not in the list. The pointers are borrowed and hold until the next rebuild of the pages.
  // Callers that take the front of the list need at least one match.
  std::vector<View*> found;
  for (QWidget* child : parent.findChildren<QWidget*>()) {
    if (auto* view = dynamic_cast<View*>(child)) found.push_back(view);
  }
  return found;
}

// A session the server refused (the account was deleted on the web site) ends on the gate with
// the reason, in both languages (the gate is dark in both schemes).
TEST_F(MainWindowTest, TheGateSaysWhyARefusedSessionEnded) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1000, 700);
  window.show();
  for (const auto& [theme, language, code] :
       {std::tuple{AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::english, "en"},
        std::tuple{AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::english, "en"},
        std::tuple{AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::german, "de"},
        std::tuple{AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::german, "de"}}) {
    themeStore_.setThemeMode(theme);
    languageStore_.setLanguage(language);
    window.languageChanged();
    session_.signOut();
    // The expected text is looked up with the language code given outright, so that it does not
    // depend on the language the window happens to be in. The banner has to repeat this text word
    // for word.
    const std::string ended = localizedString("auth.sessionEnded", {}, code);
    session_.setMessages({.signOutWarning = std::nullopt, .errorMessage = ended, .infoMessage = std::nullopt});
    QApplication::processEvents();
    EXPECT_TRUE(window.loginGate()->isVisible());
    bool shown = false;
    for (const UI::StatusBanner* banner : childrenOfType<UI::StatusBanner>(*window.loginGate())) {
      // isVisibleTo tells whether the banner would show along with the gate. It says nothing about
      // being scrolled out of sight, which is why the position is checked separately after another
      // pass of events.
      shown = shown || (banner->isVisibleTo(window.loginGate()) && banner->message().toStdString() == ended);
    }
    EXPECT_TRUE(shown) << code;
    // The gate opens on it, though it stands under the form.
    QApplication::processEvents();
    for (const UI::StatusBanner* banner : childrenOfType<UI::StatusBanner>(*window.loginGate())) {
      if (!banner->isVisibleTo(window.loginGate()) || banner->message().toStdString() != ended) continue;
      // The banner's rectangle is carried over into the window's coordinates and must lie inside
      // as a whole, so a banner cut off at the bottom edge fails as one entirely out of sight
      // does.
      const QRect inWindow(banner->mapTo(&window, QPoint(0, 0)), banner->size());
      EXPECT_TRUE(window.rect().contains(inWindow)) << code;
    }
    grab(window, std::string("gate-session-ended-") +
                     (theme == AppThemeStore::ThemeMode::dark ? "dark-" : "light-") + code + ".png");
    // The next round needs a signed-in user again, so that its sign-out is a real change, and no
    // message left over that could be taken for the new one.
    session_.setMessages({});
    session_.signIn(LocalSessionStore::localUser(false));
  }
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::english);
}

// A sign-in refused while the gate shows (three wrong passwords at 1440x900) stands in sight, under
// the form, each time in both languages; the reset page opened then leaves it behind.
TEST_F(MainWindowTest, ASignInErrorStandsInSightAndStaysOffTheResetPage) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 900);
  window.show();
  session_.signOut();
  QApplication::processEvents();
  for (const auto& [language, code] : {std::pair{AppLanguageStore::AppLanguage::english, "en"},
                                       std::pair{AppLanguageStore::AppLanguage::german, "de"}}) {
    SCOPED_TRACE(code);
    languageStore_.setLanguage(language);
    window.languageChanged();
    QApplication::processEvents();
    // Fetched after the change of language and not before the loop, so that a form built anew by
    // that change is the one the test goes on to use.
    auto* signIn = childrenOfType<AccountViews::AccountSignInView>(*window.loginGate()).front();
    const std::string refused = localizedString("auth.error.passwordIncorrect", {}, code);
    // Searches again at each call and compares the text, so a banner with another message does not
    // count and no pointer from an earlier attempt is reused. It gives null when no banner shows
    // the refusal, which is the expected answer on the reset page.
    const auto shownError = [&]() -> const UI::StatusBanner* {
      for (const UI::StatusBanner* banner : childrenOfType<UI::StatusBanner>(*window.loginGate())) {
        if (banner->isVisibleTo(window.loginGate()) && banner->message().toStdString() == refused) return banner;
      }
      return nullptr;
    };
    for (int attempt = 1; attempt <= 3; ++attempt) {
      // Clears the message between the attempts. Setting the same text over itself would be no
      // change, and the second and third attempt would then check a banner left from the first
      // instead of one that has just appeared.
      session_.setMessages({.signOutWarning = std::nullopt, .errorMessage = std::nullopt, .infoMessage = std::nullopt});
      QApplication::processEvents();
      session_.setMessages({.signOutWarning = std::nullopt, .errorMessage = refused, .infoMessage = std::nullopt});
      QApplication::processEvents();
      // One more pass before measuring: the banner has to be laid out and the gate scrolled to it
      // before its place in the window means anything.
      QApplication::processEvents();
      const UI::StatusBanner* banner = shownError();
      ASSERT_NE(banner, nullptr) << attempt;
      const QRect inWindow(banner->mapTo(&window, QPoint(0, 0)), banner->size());
      EXPECT_TRUE(window.rect().contains(inWindow)) << attempt << ": " << inWindow.bottom();
    }
    grab(window, std::string("gate-refused-") + code + ".png");
    signIn->forgotPasswordLink()->click();
    QApplication::processEvents();
    ASSERT_NE(signIn->resetPage(), nullptr);
    // The session still holds the message at this point; the reset page has to keep it out of
    // sight by itself.
    EXPECT_EQ(shownError(), nullptr) << "not beside the reset page";
    grab(window, std::string("gate-reset-") + code + ".png");
    // Back to the form for the next language.
    for (UI::InlineBackButton* back : childrenOfType<UI::InlineBackButton>(*signIn)) {
      if (back->isVisible()) back->click();
    }
    QApplication::processEvents();
    EXPECT_EQ(signIn->resetPage(), nullptr);
  }
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::english);
  session_.setMessages({});
  session_.signIn(LocalSessionStore::localUser(false));
}

// The gate opened on the reason of a forced sign-out at a small size shows from its logo again
// once the window is made larger (the old scroll position left the logo and title cut off), and
// its fields keep their spacing.
TEST_F(MainWindowTest, AResizedGateShowsItsLogoAgain) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  // A height of 560 is too small for the gate with its message, which the check for a scroll
  // position above 0 confirms. Without something to scroll the rest of the test would prove
  // nothing.
  resize(window, 1000, 560);
  window.show();
  session_.signOut();
  session_.setMessages({.signOutWarning = std::nullopt,
                        .errorMessage = localizedString("auth.sessionEnded", {}, "en"),
                        .infoMessage = std::nullopt});
  QApplication::processEvents();
  QApplication::processEvents();
  auto* scroll = window.loginGate()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "it opens on the reason";
  // The gaps between the form's fields (the frames of its line edits).
  const auto fieldGaps = [&] {
    std::vector<QRect> frames;
    for (QLineEdit* edit : window.loginGate()->findChildren<QLineEdit*>()) {
      // The edit's parent is the visible frame around it, and the gap is measured between frames.
      // Frames that are hidden would add false gaps and are passed over.
      QWidget* frame = edit->parentWidget();
      if (frame->isVisible()) frames.emplace_back(frame->mapTo(&window, QPoint(0, 0)), frame->size());
    }
    // The search returns the fields in the order of the object tree, which need not be their order
    // on the screen, so they are sorted by their top edge before neighbours are compared.
    std::sort(frames.begin(), frames.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    std::vector<int> gaps;
    // QRect::bottom is the last row inside the rectangle, hence the extra 1: a frame at 100 with a
    // height of 40 ends at 139, and with the next one at 150 the gap is 150 - 139 - 1 = 10. Frames
    // that touch give 0.
    for (std::size_t i = 1; i < frames.size(); ++i) gaps.push_back(frames[i].top() - frames[i - 1].bottom() - 1);
    return gaps;
  };
  for (const auto& [width, height] : {std::pair{1440, 900}, std::pair{1100, 760}, std::pair{1000, 2000}}) {
    // Scrolled to the end before each size, so that a 0 afterwards comes from the resize and not
    // from the round before. The second size is smaller than the first, yet still larger than the
    // 1000x560 at the start; the last one grows in height alone compared with that start.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    resize(window, width, height);
    QApplication::processEvents();
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0) << width << "x" << height;
    grab(window, "gate-resized-" + std::to_string(width) + ".png");
    // With the reason of the sign-out under it the form keeps its spacing: its fields touched.
    EXPECT_EQ(fieldGaps(), std::vector<int>{10}) << width << "x" << height;
  }
  session_.setMessages({});
  session_.signIn(LocalSessionStore::localUser(false));
}

TEST_F(MainWindowTest, TheGateCoversTheWindowUntilSomeoneSignsIn) {
  // Signed out before the window is made, so the gate has to be there from the first picture and
  // not as the answer to a change of session.
  session_.signOut();
  session_.setMessages({.signOutWarning = "The sign-out could not reach the server yet.",
                        .errorMessage = std::nullopt,
                        .infoMessage = std::string()});
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  struct Size {
    int width, height, padding, card;
  };
  // The expected top padding is a tenth of the window's height in both rows, 92 for 920 and 56 for
  // 560, while the card keeps its 560 at both widths.
  for (const Size size : {Size{1440, 920, 92, 560}, Size{800, 560, 56, 560}}) {
    resize(window, size.width, size.height);
    const QImage image = grab(window, "gate-" + std::to_string(size.width) + ".png");
    EXPECT_TRUE(window.loginGate()->isVisible());
    // The shell is hidden and not just covered, so nothing of it can take the focus or a click
    // while nobody is signed in.
    EXPECT_FALSE(window.windowLayout()->isVisible());
    EXPECT_EQ(window.loginGate()->topPadding(), size.padding);
    EXPECT_EQ(window.loginGate()->cardWidth(), size.card);
    // Dark whatever the theme.
    EXPECT_LT(lightness(image, 20, size.height - 20), 80);
  }
  // Retry flushes the pending sign-out; the warning goes, and the form stays where it was.
  const std::vector<AccountViews::AccountSignInView*> forms =
      childrenOfType<AccountViews::AccountSignInView>(*window.loginGate());
  ASSERT_EQ(forms.size(), 1U);
  AccountViews::AccountSignInView* form = forms.front();
  // Remembered in window coordinates at the last size of the loop, 800x560. The warning's going
  // must not shift the form, or a click aimed at one of its fields could land elsewhere.
  const QPoint formAt = form->mapTo(&window, QPoint(0, 0));
  for (QPushButton* button : window.loginGate()->findChildren<QPushButton*>()) {
    if (button->text() == "Retry" && button->isVisible()) button->click();
  }
  EXPECT_FALSE(session_.signOutWarning());
  QApplication::processEvents();
  EXPECT_EQ(form->mapTo(&window, QPoint(0, 0)), formAt);
  session_.signIn(LocalSessionStore::localUser(true));
  QApplication::processEvents();
  EXPECT_FALSE(window.loginGate()->isVisible());
  EXPECT_TRUE(window.windowLayout()->isVisible());
  // An administrator sees eight entries and the ordinary user signed in next sees three. The
  // second sign-in replaces the first without a sign-out between them, and the count is read
  // without running the events, so the sidebar has to follow within the call.
  EXPECT_EQ(window.sidebar()->visibleEntries().size(), 8U);
  session_.signIn(LocalSessionStore::localUser(false));
  EXPECT_EQ(window.sidebar()->visibleEntries().size(), 3U);
}

// The program's start leaves what its first picture does not show for after the first paint:
// the shell's page under the gate, or the gate's form under the shell. The picture is the same
// without it, and each part is there once built or once it is to show.
TEST_F(MainWindowTest, WhatTheFirstPictureHidesWaitsForTheFirstPaint) {
  session_.signOut();
  // The two windows built in the usual way give the reference pictures, one of the gate and one of
  // the shell. All windows in this test keep the size they are made with, since the pictures are
  // compared as whole images and a difference in size would already make them unequal.
  MainWindow eager(themeStore_, languageStore_, session_, conversions_, window_.services);
  const QImage eagerGate = grab(eager, "gate-eager.png");
  ASSERT_NE(eager.tabHost()->currentWidget(), nullptr);
  const int pages = eager.tabHost()->count();
  eager.hide();
  session_.signIn(LocalSessionStore::localUser(false));
  MainWindow eagerShell(themeStore_, languageStore_, session_, conversions_, window_.services);
  const QImage eagerShellImage = grab(eagerShell, "shell-eager.png");
  eagerShell.hide();
  // A copy, so that the flag holds for the windows made with it and the fixture's own services
  // stay as they were.
  AppServices deferring = window_.services;
  deferring.hiddenPartsAfterFirstPaint = true;
  for (const bool changeFirst : {false, true}) {
    SCOPED_TRACE(changeFirst ? "the session changes before the first paint" : "built after it");
    session_.signOut();
    MainWindow gate(themeStore_, languageStore_, session_, conversions_, deferring);
    // No page exists yet under the gate, while the sign-in form is there at once because the first
    // picture shows it. The shell further down is the reverse: its pages are needed and its form
    // is still null.
    EXPECT_EQ(gate.tabHost()->count(), 0);
    ASSERT_NE(gate.signInView(), nullptr);
    EXPECT_EQ(grab(gate, "gate-deferred.png"), eagerGate);
    if (changeFirst) {
      // The user signs in before buildHiddenParts is called, so the pages must come on demand with
      // the change of session.
      session_.signIn(LocalSessionStore::localUser(false));
      QApplication::processEvents();
      EXPECT_EQ(gate.tabHost()->count(), pages);
    }
    // When the session changed first, the pages are already there, and the same count afterwards
    // shows that the call adds no second set. In the other round it is this call that builds them,
    // and the picture of the gate must not change by it.
    gate.buildHiddenParts();
    EXPECT_EQ(gate.tabHost()->count(), pages);
    if (!changeFirst) {
      EXPECT_EQ(grab(gate, "gate-built.png"), eagerGate);
    }
    gate.hide();

    session_.signIn(LocalSessionStore::localUser(false));
    MainWindow shell(themeStore_, languageStore_, session_, conversions_, deferring);
    EXPECT_EQ(shell.signInView(), nullptr);
    EXPECT_EQ(grab(shell, "shell-deferred.png"), eagerShellImage);
    if (changeFirst) {
      // The same for the other side: a sign-out before the form was built has to create it and
      // show it at once.
      session_.signOut();
      QApplication::processEvents();
      ASSERT_NE(shell.signInView(), nullptr);
      EXPECT_TRUE(shell.signInView()->isVisible());
    }
    shell.buildHiddenParts();
    ASSERT_NE(shell.signInView(), nullptr);
    if (!changeFirst) {
      EXPECT_EQ(grab(shell, "shell-built.png"), eagerShellImage);
      session_.signOut();
      QApplication::processEvents();
      EXPECT_TRUE(shell.signInView()->isVisible());
      // The form built late must look exactly like the one that a window built in the usual way
      // showed, down to the pixel.
      EXPECT_EQ(grab(shell, "shell-signed-out.png"), eagerGate);
    }
    shell.hide();
  }
}

// A kept session that could not be read (a locked keyring): the gate shows the keyring's text
// with a Retry that reads it again through the flush.
TEST_F(MainWindowTest, TheGateOffersARetryUnderAnUnreadableKeyring) {
  // A session store reduced to what the gate asks for: no user, a fixed error, and the statement
  // that a flush retries the restore. The getters return references to members, so the store has
  // to live longer than the gates, which are made and destroyed inside the loop.
  class UnreadableKeyring final : public UserSessionStore {
   public:
    const std::optional<AppSessionUser>& currentUser() const override { return user; }
    void signOut() override {}
    // Counts instead of doing anything, so the test can tell a single retry from none and from a
    // double one.
    void flushPendingLogouts() override { ++flushes; }
    const std::optional<std::string>& signOutWarning() const override { return none; }
    const std::optional<std::string>& errorMessage() const override { return error; }
    const std::optional<std::string>& infoMessage() const override { return none; }
    bool retriesCredentialRestore() const override { return true; }
    std::optional<AppSessionUser> user;
    std::optional<std::string> none;
    std::optional<std::string> error = std::string(
        "The keyring is unavailable. Unlock your keyring (GNOME Keyring or KWallet) and try "
        "again.");
    int flushes = 0;
  } store;
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    // The gate stands by itself here, without a main window, so the test gives it the language
    // through refresh.
    LoginGateView gate(store);
    gate.resize(900, 700);
    gate.refresh(language);
    grab(gate, std::string("gate-keyring-retry-") + language + ".png");
    QPushButton* retry = nullptr;
    for (QPushButton* button : gate.findChildren<QPushButton*>()) {
      // Keeps the last visible push button found. The check of its text then makes sure that it is
      // the retry button and no other.
      if (button->isVisible()) retry = button;
    }
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), std::string_view(language) == "de" ? "Nochmal" : "Retry");
    // The store is shared by both languages and its counter runs on, so the check is for one more
    // than before and not for a fixed number.
    const int before = store.flushes;
    retry->click();
    EXPECT_EQ(store.flushes, before + 1);
  }
}

TEST_F(MainWindowTest, LoggingOutFromThePanelShowsTheGateOnAFreshRouter) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  // Moves the router away from its starting state first: another tab, an overlay set and taken
  // away again, the settings open. Without that, the checks for the home tab and closed settings
  // at the end would hold even if logging out reset nothing.
  window.router().setSelectedTab(AppTab::convert);
  window.router().setWorldPlacementOverlay("castle");
  window.router().setWorldPlacementOverlay(std::nullopt);
  window.router().setShowSettings(true);
  // The design card opens below its title row.
  QTest::mouseClick(window.settingsPanel()->designCard()->findChild<QAbstractButton*>(),
                    Qt::LeftButton);
  EXPECT_TRUE(window.settingsPanel()->designCard()->isExpanded());
  grab(window, "settings-en.png");
  ASSERT_TRUE(window.settingsPanel()->logOutCard()->isVisible());
  // The click returns while the confirmation is still open, which is why the test can read its
  // texts and press a button in the lines after it.
  window.settingsPanel()->logOutCard()->click();
  QMessageBox* confirmation = window.settingsPanel()->logOutConfirmation();
  ASSERT_NE(confirmation, nullptr);
  EXPECT_EQ(confirmation->text(), "Log out?");
  EXPECT_EQ(confirmation->informativeText(),
            "You will need to sign in again before uploading or using account features.");
  // While the confirmation is open the Close Settings command has no target.
  EXPECT_FALSE(window.settingsAction()->isEnabled());
  for (QAbstractButton* button : confirmation->buttons()) {
    // The button is chosen by its role and not by its text, so the step does not depend on the
    // wording. Nothing is logged out until it is pressed.
    if (confirmation->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
  }
  QApplication::processEvents();
  EXPECT_FALSE(session_.currentUser());
  EXPECT_EQ(window.router().selectedTab(), AppTab::home);
  EXPECT_FALSE(window.router().showSettings());
  EXPECT_TRUE(window.loginGate()->isVisible());
}

TEST_F(MainWindowTest, TheAccountCardOpensAFreshAccountPageEachTime) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.router().setShowSettings(true);
  window.settingsPanel()->accountCard()->click();
  // A QPointer turns null when the object it points to is destroyed. The test can thus show that
  // going back deletes the page and does not merely hide it.
  QPointer<AccountViews::AccountManagementView> page = window.settingsPanel()->accountPage();
  ASSERT_NE(page, nullptr);
  grab(window, "settings-account-en.png");
  EXPECT_TRUE(page->isVisible());
  EXPECT_TRUE(page->profileCard()->isVisible());
  EXPECT_FALSE(page->state().isLoadingAccountProfile) << "the refresh of a local session ends at once";
  // The window's banner floats over the page too.
  window.router().showBanner("Saved.", AppRouter::BannerKind::success, 5);
  UI::StatusBanner* banner = window.settingsPanel()->banner();
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->message(), "Saved.");
  // The banner and the panel may meet at any place; the check asks only that part of the banner
  // lies over the panel's area.
  EXPECT_TRUE(banner->geometry().intersects(window.settingsPanel()->rect()));
  // Back closes it; the next visit gets a new page.
  window.settingsPanel()->accountScreen()->backButton()->click();
  QApplication::processEvents();
  // Needed before the check for null: the page is deleted later, and processEvents alone would
  // leave it alive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(page, nullptr);
  EXPECT_EQ(window.settingsPanel()->accountPage(), nullptr);
  window.settingsPanel()->accountCard()->click();
  // A page exists again after the second click although the first one has been deleted, so the
  // next visit does not depend on the old object.
  EXPECT_NE(window.settingsPanel()->accountPage(), nullptr);
}

// The window's banner goes after a few seconds by itself: in Settings it moves no card while it
// comes and goes (a click meant for one card must not land on another), and a click where it
// floats reaches the card under it. Pictures of it in both schemes and languages.
TEST_F(MainWindowTest, TheWindowsBannerMovesNothingInSettings) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  const struct {
    AppThemeStore::ThemeMode theme;
    AppLanguageStore::AppLanguage language;
    const char* name;
    const char* message;
  } cases[] = {
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::english, "light-en", "Saved."},
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::english, "dark-en", "Saved."},
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::german, "light-de", "Gespeichert."},
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::german, "dark-de", "Gespeichert."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    themeStore_.setThemeMode(c.theme);
    languageStore_.setLanguage(c.language);
    window.languageChanged();
    resize(window, 1000, 700);
    window.router().setShowSettings(true);
    grab(window, "settings-nobanner.png");
    SettingsPanel* panel = window.settingsPanel();
    // The places of the four cards in window coordinates. Comparing the whole list before, during
    // and after the banner catches a shift of a single card, and one that would cancel out further
    // down.
    const auto places = [&] {
      std::vector<QPoint> found;
      for (QWidget* card : std::initializer_list<QWidget*>{panel->profileCard(), panel->accountCard(),
                                                           panel->designCard(), panel->logOutCard()}) {
        found.push_back(card->mapTo(&window, QPoint(0, 0)));
      }
      return found;
    };
    const std::vector<QPoint> before = places();
    // Shown for 0.3 seconds, so the test can wait for the banner to go by itself. The picture is
    // taken straight away, while it is still there.
    window.router().showBanner(c.message, AppRouter::BannerKind::success, 0.3);
    grab(window, std::string("settings-banner-") + c.name + ".png");
    const std::vector<UI::StatusBanner*> banners = childrenOfType<UI::StatusBanner>(*panel);
    // Exactly one banner in the panel: the same widget is reused for each later message, so the
    // pointer stays good for the checks over the account page too.
    ASSERT_EQ(banners.size(), 1U);
    UI::StatusBanner* banner = banners.front();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->message().toStdString(), c.message);
    EXPECT_EQ(places(), before);
    // Clicks pass through it to what lies under it.
    QWidget* under = banner->parentWidget()->childAt(banner->geometry().center());
    EXPECT_TRUE(under != banner && (under == nullptr || !banner->isAncestorOf(under)));
    // Polls for up to 5000 ms although the banner lasts 300 ms. The wide margin serves slow
    // machines, and the wait ends as soon as the banner has gone.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QApplication::processEvents();
      return !banner->isVisible();
    }, 5000));
    EXPECT_EQ(places(), before);
    // Over the account page as well.
    panel->accountCard()->click();
    QApplication::processEvents();
    window.router().showBanner(c.message, AppRouter::BannerKind::success, 0.3);
    grab(window, std::string("settings-account-banner-") + c.name + ".png");
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->geometry().intersects(panel->rect()));
    ASSERT_TRUE(QTest::qWaitFor([&] {
      QApplication::processEvents();
      return !banner->isVisible();
    }, 5000));
    panel->accountScreen()->backButton()->click();
    QApplication::processEvents();
    // A banner worded in one language goes with a switch to the other, not with one of scheme.
    window.router().showBanner(c.message, AppRouter::BannerKind::success, 60);
    themeStore_.setThemeMode(c.theme == AppThemeStore::ThemeMode::dark ? AppThemeStore::ThemeMode::light
                                                                         : AppThemeStore::ThemeMode::dark);
    // languageChanged is called after a switch of scheme as well, with the language still the
    // same. The banner has to survive that, so the window must notice whether the language really
    // differs and not clear the message at each call.
    window.languageChanged();
    QApplication::processEvents();
    EXPECT_TRUE(banner->isVisible()) << "a switch of scheme keeps it";
    languageStore_.setLanguage(c.language == AppLanguageStore::AppLanguage::german
                                   ? AppLanguageStore::AppLanguage::english
                                   : AppLanguageStore::AppLanguage::german);
    window.languageChanged();
    QApplication::processEvents();
    // The message has to go from the router and not just from the screen, or the next refresh
    // could bring the old wording back.
    EXPECT_FALSE(window.router().bannerMessage());
    EXPECT_FALSE(banner->isVisible()) << "a switch of language takes it away";
  }
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::english);
}

TEST_F(MainWindowTest, TheOwnProfileCoversTheWholeWindowUntilTheUserChanges) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1280, 800);
  window.router().setShowSettings(true);
  window.settingsPanel()->profileCard()->click();
  // The overlay holds the id of the user whose profile is shown, which for the local user is
  // "local".
  EXPECT_EQ(window.router().publisherProfileOverlay(), "local");
  // The page holds the profile screen for that user.
  ASSERT_NE(window.profileHost()->view(), nullptr);
  EXPECT_EQ(window.profileHost()->model()->profile().id, "local");
  grab(window, "profile-page-en.png");
  // The page lies over a shell that is still visible, so the shell is disabled as a whole to keep
  // clicks and keys from reaching it, and the settings command is switched off with it.
  EXPECT_FALSE(window.windowLayout()->isEnabled());
  EXPECT_FALSE(window.settingsAction()->isEnabled());
  // Another user: the page goes, and the panel's command has its target again.
  AppSessionUser other = LocalSessionStore::localUser(false);
  other.userID = "other";
  // A different user id without a sign-out in between. The events are not run before the checks,
  // so the page has to be closed within this call; otherwise the new user would still see the
  // profile of the one before.
  session_.signIn(other);
  EXPECT_FALSE(window.router().publisherProfileOverlay());
  EXPECT_EQ(window.profileHost()->view(), nullptr);
  EXPECT_TRUE(window.windowLayout()->isEnabled());
  window.router().setShowSettings(true);
  EXPECT_TRUE(window.settingsAction()->isEnabled());
}

TEST_F(MainWindowTest, TheSupportTabShowsTheSupportDeskToAnAdministrator) {
  // Signed in before the window is made, so the administrator's tabs are there to be selected from
  // the start.
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1280, 800);
  window.show();
  window.router().setSelectedTab(AppTab::adminSupport);
  QApplication::processEvents();
  SupportDeskView* desk = nullptr;
  for (QWidget* widget : window.findChildren<QWidget*>())
    if (auto* found = dynamic_cast<SupportDeskView*>(widget); found && found->isVisible()) desk = found;
  ASSERT_NE(desk, nullptr);
  EXPECT_NE(desk->inbox(), nullptr);
  // With no case chosen the desk shows its inbox and has no detail.
  EXPECT_EQ(desk->detail(), nullptr);
}

TEST_F(MainWindowTest, TheUsersTabShowsTheUserListToAnAdministrator) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.router().setSelectedTab(AppTab::adminUsers);
  QApplication::processEvents();
  // In the tab's workspace, which shows a model chosen on a user's profile over the list.
  QWidget* page = window.tabHost()->currentWidget();
  EXPECT_NE(dynamic_cast<AdminWorkspace*>(page), nullptr);
  const QList<QWidget*> inside = page->findChildren<QWidget*>();
  // Looks for the type and not for visibility, because this window is never shown.
  EXPECT_TRUE(std::any_of(inside.begin(), inside.end(),
                          [](QWidget* child) { return dynamic_cast<AdminUsersView*>(child) != nullptr; }));
}

TEST_F(MainWindowTest, TheSettingsCommandOpensAndClosesThePanelInTheLanguage) {
  // Set before the window is made, which then takes up the language as it is built and needs no
  // call to languageChanged.
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  QAction* command = window.settingsAction();
  EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
  EXPECT_EQ(command->text(), QString::fromUtf8("Einstellungen\u2026"));
  command->trigger();
  EXPECT_TRUE(window.router().showSettings());
  // The command names what it would do next, so its text has to change together with the panel:
  // with an ellipsis while the panel is closed, and as the closing command while it is open.
  EXPECT_EQ(command->text(), QString::fromUtf8("Einstellungen schließen"));
  command->trigger();
  EXPECT_FALSE(window.router().showSettings());
  // The default QLocale belongs to the whole process: the window sets it along with its language,
  // and numbers or dates formatted through it follow.
  EXPECT_EQ(QLocale().name(), "de_DE");
  // A page over the window takes the command away.
  window.router().setPublisherProfileOverlay("local");
  EXPECT_FALSE(command->isEnabled());
  // Triggering a disabled QAction does nothing, and the shortcut goes the same way, so the panel
  // stays closed under the page.
  command->trigger();
  EXPECT_FALSE(window.router().showSettings());
}

// Qt's own message boxes take the theme's colours from the application palette and their
// standard buttons from Qt's translations in the window's language.
TEST_F(MainWindowTest, QtsOwnDialogsFollowTheThemeAndTheLanguage) {
  struct Case {
    AppThemeStore::ThemeMode theme;
    AppLanguageStore::AppLanguage language;
    const char* cancel;
    const char* name;
  };
  const Case cases[] = {
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::german, "Abbrechen",
       "dark-de"},
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::german, "Abbrechen",
       "light-de"},
      {AppThemeStore::ThemeMode::dark, AppLanguageStore::AppLanguage::english, "Cancel",
       "dark-en"},
      {AppThemeStore::ThemeMode::light, AppLanguageStore::AppLanguage::english, "Cancel",
       "light-en"},
  };
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    themeStore_.setThemeMode(c.theme);
    languageStore_.setLanguage(c.language);
    window.languageChanged();
    const bool dark = c.theme == AppThemeStore::ThemeMode::dark;
    EXPECT_EQ(UI::isDarkPalette(QApplication::palette()), dark);
    // Made without a parent and after the switch, so its colours can come from nothing but the
    // application's palette, and its button texts from the translations loaded at that moment.
    QMessageBox box(QMessageBox::Question, "Tessaria", "?", QMessageBox::Ok | QMessageBox::Cancel);
    box.resize(320, 140);
    const QImage image = grab(box, std::string("qt-message-box-") + c.name + ".png");
    // Qt may put an ampersand into the text to mark the shortcut letter; it is removed so that the
    // word alone is compared.
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove('&'), QString::fromUtf8(c.cancel));
    // A point near the corner, which holds the background and no text or icon.
    EXPECT_EQ(dark, QColor(image.pixel(4, 4)).lightness() < 80);
  }
}

// The chosen theme segment is filled with the accent colour; the others are not.
TEST_F(MainWindowTest, TheChosenThemeSegmentStandsOut) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  for (const auto& [mode, chosen] :
       {std::pair{AppThemeStore::ThemeMode::dark, "Dark"},
        std::pair{AppThemeStore::ThemeMode::light, "Light"}}) {
    SCOPED_TRACE(chosen);
    themeStore_.setThemeMode(mode);
    window.router().setShowSettings(true);
    grab(window, std::string("theme-segments-") + chosen + ".png");
    const QColor accent = UI::uiColors(mode == AppThemeStore::ThemeMode::dark).accent;
    int seen = 0;
    for (QPushButton* button : window.settingsPanel()->findChildren<QPushButton*>()) {
      const QString text = button->text();
      // "System" names a language choice too; the two schemes are the theme's alone.
      if (!button->isCheckable() || (text != "Dark" && text != "Light")) continue;
      ++seen;
      const QImage image = button->grab().toImage();
      // Read 6 pixels in from the left at half the height, which keeps clear of the edge and of
      // the text in the middle.
      const QColor fill(image.pixel(6, image.height() / 2));
      // The hue may differ from the accent by less than 12 degrees: with an accent of 210, fills
      // from 199 to 221 count. The bound on saturation is needed as well, because a nearly grey
      // fill can happen to have a close hue without looking accented.
      const bool accented = std::abs(fill.hue() - accent.hue()) < 12 && fill.saturation() > 80;
      EXPECT_EQ(accented, text == chosen) << text.toStdString();
      // The window started light: the other segment follows the switch to the dark scheme.
      if (mode == AppThemeStore::ThemeMode::dark && text != chosen) {
        EXPECT_LT(fill.lightness(), 110) << text.toStdString();
      }
    }
    // Guards the loop itself: if the texts changed or the segments were not checkable, every
    // button would be skipped and the checks above would pass without having looked at anything.
    EXPECT_EQ(seen, 2);
  }
}

// The main tabs are window commands with shortcuts, titled in the window's language.
TEST_F(MainWindowTest, TheTabsAreCommandsWithShortcuts) {
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  struct Case {
    AppTab tab;
    QKeySequence shortcut;
    const char* title;
  };
  const Case cases[] = {
      {AppTab::convert, QKeySequence(Qt::CTRL | Qt::Key_2), "Umwandlung"},
      {AppTab::MyModels, QKeySequence(Qt::CTRL | Qt::Key_3), "Meine Modelle"},
      {AppTab::home, QKeySequence(Qt::CTRL | Qt::Key_1), "Entdecken"},
  };
  ASSERT_EQ(window.tabActions().size(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Searched by tab and not by position, so the order of the actions is free. The two iterators
    // come from separate calls and may be compared only as long as tabActions hands out the same
    // list each time.
    const auto found = std::find_if(window.tabActions().begin(), window.tabActions().end(),
                                    [&](const auto& entry) { return entry.first == c.tab; });
    ASSERT_NE(found, window.tabActions().end());
    QAction* action = found->second;
    EXPECT_EQ(action->shortcut(), c.shortcut);
    EXPECT_EQ(action->text().toStdString(), c.title);
    // Home comes last in the cases because the window starts on it: tested first, it would pass
    // even if its command did nothing.
    action->trigger();
    EXPECT_EQ(window.router().selectedTab(), c.tab);
  }
}

// The first window fits the screen's free area, and Quit (Ctrl+Q) closes it.
TEST_F(MainWindowTest, TheFirstWindowFitsTheScreenAndQuitClosesIt) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  const QRect available = window.screen()->availableGeometry();
  // The window's minimum wins over a small screen: with a free height of 500 a window of 540 is
  // still accepted, while with 1000 free it may be up to 1000 high. The width follows the same
  // rule with 760.
  EXPECT_LE(window.height(), std::max(available.height(), 540));
  EXPECT_LE(window.width(), std::max(available.width(), 760));
  ASSERT_NE(window.quitAction(), nullptr);
  // Asks whether Ctrl+Q is among the shortcuts and leaves room for others, since a platform may
  // give Quit more than one.
  EXPECT_TRUE(window.quitAction()->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
  window.show();
  QApplication::processEvents();
  window.quitAction()->trigger();
  EXPECT_FALSE(window.isVisible());
}

// A saved geometry whose frame is no frame a desktop draws (a side over 200, a frame that does
// not hold the window) is read as one without a frame: the window, inside the screen, comes back
// where it was. One cut short leaves the window on the screen.
TEST_F(MainWindowTest, ASavedGeometryWithAnImplausibleFrameIsFittedWithoutIt) {
  // Qt's saved geometry, format 3: the frame, the normal and the window's own rectangle.
  const auto saved = [](const QRect& frame, const QRect& inner) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Qt writes and reads its saved geometry with this stream version whatever the version of the
    // library, so the bytes must be made with it too.
    stream.setVersion(QDataStream::Qt_4_0);
    // The order and the integer widths have to match what Qt reads back. The width of the current
    // screen is written because Qt refuses a geometry that was saved on a screen of a very
    // different width, and the test would then no longer be about the frame.
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << inner << qint32(0) << quint8(0)
           << quint8(0) << qint32(QGuiApplication::primaryScreen()->geometry().width()) << inner;
    return bytes;
  };
  // Just the window's minimum size, 760 by 540, so the window can take it over without being
  // enlarged and the result can be compared exactly.
  const QRect inner(40, 60, 760, 540);
  // The first frame reaches 300 beyond the window on each side, more than the 200 allowed. The
  // second covers 500 to 599 in both directions and so does not hold a window that starts at (40,
  // 60). The third equals the window and is the plain case that the other two must match.
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"a frame 300 wide", saved(inner.adjusted(-300, -300, 300, 300), inner)},
      {"a frame that does not hold the window", saved(QRect(500, 500, 100, 100), inner)},
      {"no frame", saved(inner, inner)},
  };
  for (const auto& c : cases) {
    MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
    window.restoreSavedGeometry(c.bytes);
    EXPECT_EQ(window.geometry(), inner) << c.name;
  }
  // Cut short after the frame: Qt makes what it can of it, and the window still stands on the
  // screen, at least at its minimum.
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  // The frame itself is a plausible one, 1 at the sides, 20 above and 4 below, so the cut is the
  // fault being tested. The header takes 4 + 2 + 2 = 8 bytes and a rectangle 16, so the frame ends
  // at byte 24 and 30 bytes leave just 6 of the next rectangle.
  window.restoreSavedGeometry(saved(inner.adjusted(-1, -20, 1, 4), inner).left(30));
  // The exact place is left open here; the check asks that the top left corner can be reached on
  // the screen and that the size has not dropped below the minimum.
  EXPECT_TRUE(window.screen()->availableGeometry().contains(window.geometry().topLeft()));
  EXPECT_GE(window.width(), 760);
  EXPECT_GE(window.height(), 540);
}

TEST_F(MainWindowTest, TheUploadSheetIsBoundedByTheWindow) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1000, 700);
  grab(window, "upload-host.png");
  window.router().requestMarketplaceUpload("model-1", std::nullopt,
                                           std::chrono::system_clock::now());
  ASSERT_NE(window.uploadSheet(), nullptr);
  // The sheet stays 24 narrower and 44 lower than the window: 1000 - 24 = 976 and 700 - 44 = 656.
  EXPECT_EQ(window.uploadSheet()->size(), QSize(976, 656));
  // It follows the window: never more than it asks for, never beyond the window.
  resize(window, 1400, 800);
  // The width would be 1400 - 24 = 1376, but the sheet asks for no more than 1120. The height is
  // still bounded by the window, 800 - 44 = 756. Made smaller again, the sheet must shrink with
  // it, to 876 by 556.
  EXPECT_EQ(window.uploadSheet()->size(), QSize(1120, 756));
  resize(window, 900, 600);
  EXPECT_EQ(window.uploadSheet()->size(), QSize(876, 556));
  window.uploadSheet()->reject();
  QApplication::processEvents();
  // Closing the sheet has to clear the request in the router too, both the flag and the id of the
  // model. If they stayed set, the router would still claim an open sheet and the next request
  // could look like no change.
  EXPECT_FALSE(window.router().showMarketplaceUpload());
  EXPECT_FALSE(window.router().marketplaceUploadModelID());
}

// What the sheet's check of the model read and built for the upload that would follow (the
// archive, its grid and the preview-mesh packet) goes when the sheet closes, not with the next
// check.
TEST_F(MainWindowTest, TheUploadSheetLetsWhatItsCheckKeptGoAsItCloses) {
  // Declared before the window, so that the files of the library are still there until the window
  // has been destroyed.
  const TestingSupport::ScratchFolder folders{"window-upload-library"};
  const SavedModelRecord record = saveTowerIn(folders);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1000, 700);
  window.router().requestMarketplaceUpload(record.id.text(), std::nullopt,
                                           std::chrono::system_clock::now());
  ASSERT_NE(window.uploadSheet(), nullptr);
  auto* view = window.uploadSheet()->findChild<MarketplaceUploadView*>();
  ASSERT_NE(view, nullptr);
  // The check of the model finishes later, and its result arrives through the events, so they are
  // run at each poll. The state to wait for is passed, since an unfinished or failed check is not
  // what the next line is about.
  ASSERT_TRUE(TestingSupport::waitFor([&] {
    QApplication::processEvents();
    return view->model().uploadCheck() == UploadScreenModel::UploadCheck::passed;
  }));
  EXPECT_TRUE(window.uploads().keepsCheckedUpload());
  window.uploadSheet()->reject();
  QApplication::processEvents();
  EXPECT_EQ(window.uploadSheet(), nullptr);
  EXPECT_FALSE(window.uploads().keepsCheckedUpload());
}

TEST_F(MainWindowTest, TheConvertTabStartsAfreshWhenLeftOrReset) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  const auto convertView = [&window] {
    // Deletes what is marked for deletion before searching, so a discarded page cannot be found by
    // its name. The view is looked up at each call and must not be kept over a change of tab.
    // Without a page the cast of null gives null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dynamic_cast<Convert::ConvertView*>(window.findChild<QWidget*>("convert.tab"));
  };
  window.router().setSelectedTab(AppTab::convert);
  ASSERT_NE(convertView(), nullptr);
  // A path is enough for the model to hold a selection, and that is all the test needs as a sign
  // of progress to be lost.
  convertView()->model().handleFile("/models/notes.txt");
  ASSERT_TRUE(convertView()->model().selection());
  // Another tab discards the road; coming back shows it from its start.
  window.router().setSelectedTab(AppTab::home);
  EXPECT_EQ(convertView(), nullptr);
  window.router().setSelectedTab(AppTab::convert);
  ASSERT_NE(convertView(), nullptr);
  EXPECT_FALSE(convertView()->model().selection());
  convertView()->model().handleFile("/models/notes.txt");
  // The tab stays selected, so this is the other way to the same state: the page is still there
  // afterwards, but without its selection.
  window.router().resetConvertFlow();
  ASSERT_NE(convertView(), nullptr);
  EXPECT_FALSE(convertView()->model().selection());
}

// A change of language builds the pages again in the new language and keeps what they showed.
TEST_F(MainWindowTest, AChangeOfLanguageKeepsTheOpenScreen) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  const auto page = [&window](const char* name) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.findChild<QWidget*>(name);
  };
  window.router().setSelectedTab(AppTab::convert);
  auto* english = dynamic_cast<Convert::ConvertView*>(page("convert.tab"));
  ASSERT_NE(english, nullptr);
  // After languageChanged this view may no longer be used, as the pages are built again; the
  // result is read from the view found afterwards.
  english->model().handleFile("/models/notes.txt");
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  auto* german = dynamic_cast<Convert::ConvertView*>(page("convert.tab"));
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
  ASSERT_TRUE(german->model().selection());
  // Only the last part of the path is kept as the name.
  EXPECT_EQ(german->model().selection()->filename, "notes.txt");

  window.router().setSelectedTab(AppTab::MyModels);
  auto* models = dynamic_cast<MyModelsView*>(page("MyModelsPage"));
  ASSERT_NE(models, nullptr);
  // A filter other than the one a fresh page starts with, so that finding it again shows it was
  // carried over and not simply set anew.
  models->setSourceFilter(LibraryViews::SourceFilter::aiSandbox);
  languageStore_.setLanguage(AppLanguageStore::AppLanguage::english);
  window.languageChanged();
  models = dynamic_cast<MyModelsView*>(page("MyModelsPage"));
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(models->sourceFilter(), LibraryViews::SourceFilter::aiSandbox);
}

// A change of theme or language builds the pages again in the new scheme and language and keeps
// the model detail that was open, on the same record.
TEST_F(MainWindowTest, AThemeOrLanguageChangeKeepsTheOpenDetailAndRestylesIt) {
  const TestingSupport::ScratchFolder folders{"window-theme-library"};
  const SavedModelRecord record = saveTowerIn(folders);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  const auto models = [&window] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dynamic_cast<MyModelsView*>(window.findChild<QWidget*>("MyModelsPage"));
  };
  const auto detailOpen = [&] {
    // True once the page exists, has a detail open and that detail shows the saved record, tested
    // in this order so that nothing null is followed. It runs the events itself and can therefore
    // be given to waitFor as it is; after a rebuild it is false until the detail has been opened
    // again.
    QApplication::processEvents();
    MyModelsView* page = models();
    return page != nullptr && page->detail() != nullptr &&
           page->detail()->model().currentRecord().id == record.id;
  };
  window.router().setSelectedTab(AppTab::MyModels);
  // The page starts empty until the library has been read, so the test waits for the saved model
  // to be listed before it opens it.
  ASSERT_TRUE(TestingSupport::waitFor([&] {
    QApplication::processEvents();
    return models() != nullptr && !models()->showsEmptyState();
  }));
  models()->openModel(record);
  ASSERT_TRUE(TestingSupport::waitFor(detailOpen));
  MyModelsView* light = models();
  EXPECT_FALSE(UI::isDarkPalette(light->palette()));

  // No languageChanged here: the change in the theme store alone has to make the window build its
  // pages again.
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark);
  ASSERT_TRUE(TestingSupport::waitFor(detailOpen));
  EXPECT_NE(models(), light) << "the page is built again in the new scheme";
  EXPECT_TRUE(UI::isDarkPalette(models()->palette()));
  EXPECT_EQ(window.router().selectedTab(), AppTab::MyModels);
  grab(window, "detail-after-theme-dark-en.png");

  languageStore_.setLanguage(AppLanguageStore::AppLanguage::german);
  window.languageChanged();
  ASSERT_TRUE(TestingSupport::waitFor(detailOpen));
  EXPECT_EQ(window.router().selectedTab(), AppTab::MyModels);
  grab(window, "detail-after-language-dark-de.png");
  themeStore_.setThemeMode(AppThemeStore::ThemeMode::light);
  // Waiting for the same record a third time shows that the detail is handed on from page to page,
  // through changes of theme and language in a row.
  ASSERT_TRUE(TestingSupport::waitFor(detailOpen));
  grab(window, "detail-after-theme-light-de.png");
}

// The next account finds the marketplace as nobody searched it: what the last one typed and
// filtered goes when it signs out.
TEST_F(MainWindowTest, SigningOutForgetsTheMarketplaceSearch) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  QApplication::processEvents();
  auto* home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  QTest::keyClicks(home->searchField(), "castle");
  MarketplaceFilters filters = home->filters();
  // Changes a copy and sets it back whole, so that the filters differ from their defaults in
  // exactly one field.
  filters.maxBlockCount = 5000;
  home->setFilters(filters);
  EXPECT_EQ(home->query(), "castle");
  session_.signOut();
  QApplication::processEvents();
  // Asks the window's marketplace object while nobody is signed in. The search has to be forgotten
  // there, and not only in the page, or the page built for the next account would take it up
  // again.
  EXPECT_EQ(window.marketplace().currentQuery(), "");
  EXPECT_EQ(window.marketplace().currentFilters(), MarketplaceFilters{});
  AppSessionUser next = LocalSessionStore::localUser(false);
  next.userID = "next";
  session_.signIn(next);
  QApplication::processEvents();
  // Looked up again, because the page from before the sign-out may have been replaced.
  home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->searchField()->text(), "");
  EXPECT_EQ(home->query(), "");
  EXPECT_EQ(home->filters(), MarketplaceFilters{});
}

// A live change of theme or language keeps every screen open where it was: the marketplace's
// search and open model, an administrator's support case, upload review and moderation event.
TEST_F(MainWindowTest, AThemeOrLanguageChangeKeepsTheAdministratorsOpenScreens) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  // Changes theme and language one after the other, with the events run after each, so a screen
  // has to survive both changes in a row. Pointers to pages taken before the call must be fetched
  // again after it, as each part below does.
  const auto switchBoth = [&] {
    themeStore_.setThemeMode(themeStore_.themeMode() == AppThemeStore::ThemeMode::dark
                                 ? AppThemeStore::ThemeMode::light
                                 : AppThemeStore::ThemeMode::dark);
    QApplication::processEvents();
    // Asks for the language in effect and not for the stored choice, which may leave the language
    // to the system; the switch then surely ends in the other language.
    languageStore_.setLanguage(languageStore_.effectiveLanguageCode() == "de"
                                   ? AppLanguageStore::AppLanguage::english
                                   : AppLanguageStore::AppLanguage::german);
    window.languageChanged();
    QApplication::processEvents();
  };

  // The marketplace: its search and the model open over it.
  QApplication::processEvents();
  auto* home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  home->setQuery("tower");
  home->openModel(sampleModel("m-1", "Tower"));
  ASSERT_NE(home->detail(), nullptr);
  switchBoth();
  home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->query(), "tower");
  ASSERT_NE(home->detail(), nullptr);
  // Checked before it is followed: the page keeps the chosen model as an optional, and the detail
  // alone would not show which model is open.
  ASSERT_TRUE(home->selectedModel());
  EXPECT_EQ(home->selectedModel()->id, "m-1");

  // A support case.
  window.router().setSelectedTab(AppTab::adminSupport);
  QApplication::processEvents();
  auto* desk = shownView<SupportDeskView>(window);
  ASSERT_NE(desk, nullptr);
  MarketplaceSupportRequest request;
  request.id = "case-7";
  request.subject = "Cannot sign in";
  request.category = "account";
  request.status = "new";
  desk->openRequest(request);
  ASSERT_NE(desk->detail(), nullptr);
  switchBoth();
  desk = shownView<SupportDeskView>(window);
  ASSERT_NE(desk, nullptr);
  ASSERT_NE(desk->detail(), nullptr) << "the case stays open";
  EXPECT_EQ(desk->detail()->request().id, "case-7");
  grab(window, "support-case-after-switch.png");

  // An upload's review.
  window.router().setSelectedTab(AppTab::adminReports);
  QApplication::processEvents();
  auto* reports = shownView<ReportsScreen>(window);
  ASSERT_NE(reports, nullptr);
  reports->openUpload(sampleModel("u-9", "Castle under review"), {});
  ASSERT_NE(reports->detail(), nullptr);
  switchBoth();
  reports = shownView<ReportsScreen>(window);
  ASSERT_NE(reports, nullptr);
  ASSERT_NE(reports->detail(), nullptr) << "the review stays open";
  // The review holds an ordinary detail page under this object name, and the id is read from that
  // page, so the test sees the model actually shown and not merely that some review is open.
  auto* reviewed =
      dynamic_cast<MarketplaceDetailView*>(reports->detail()->findChild<QWidget*>("uploadReviewModelDetail"));
  ASSERT_NE(reviewed, nullptr);
  EXPECT_EQ(reviewed->currentModel().id, "u-9");
  grab(window, "upload-review-after-switch.png");

  // A moderation event.
  window.router().setSelectedTab(AppTab::adminHistory);
  QApplication::processEvents();
  auto* history = shownView<ModerationHistoryView>(window);
  ASSERT_NE(history, nullptr);
  MarketplaceModerationHistoryItem item;
  item.id = "event-3";
  item.action = "report";
  history->select(item);
  ASSERT_NE(history->detail(), nullptr);
  switchBoth();
  history = shownView<ModerationHistoryView>(window);
  ASSERT_NE(history, nullptr);
  ASSERT_NE(history->detail(), nullptr) << "the event stays open";
  EXPECT_EQ(history->detail()->item().id, "event-3");

  // A model the tab opened over its own screen ("Open model").
  auto* workspace = shownView<AdminWorkspace>(window);
  ASSERT_NE(workspace, nullptr);
  // The second argument says that the model is opened to review a notice. It is part of what has
  // to survive the switch, which modelReviewsNotice confirms at the end.
  workspace->openModel(sampleModel("m-5", "Noticed tower"), true);
  ASSERT_NE(workspace->modelDetail(), nullptr);
  switchBoth();
  workspace = shownView<AdminWorkspace>(window);
  ASSERT_NE(workspace, nullptr);
  auto* opened = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail());
  ASSERT_NE(opened, nullptr) << "the model stays open over the tab";
  EXPECT_EQ(opened->currentModel().id, "m-5");
  EXPECT_TRUE(workspace->modelReviewsNotice());
}

// Escape closes the sheet or page on top and returns from the detail a tab pushed over its list.
TEST_F(MainWindowTest, EscapeClosesThePageOnTopAndReturnsFromTheOpenDetail) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  // Active, so that setting the focus takes effect and Escape goes to the focused widget as it
  // would on a desktop.
  window.activateWindow();
  QApplication::processEvents();

  // A user's card: the profile over the window.
  MarketplaceUserProfile profile;
  profile.id = "ann";
  profile.displayName = "Ann";
  window.profileHost()->open(profile, {});
  QApplication::processEvents();
  ASSERT_TRUE(window.router().publisherProfileOverlay());
  pressEscape(window);
  EXPECT_FALSE(window.router().publisherProfileOverlay());

  // The account page over the settings panel, then the panel.
  window.router().setShowSettings(true);
  window.settingsPanel()->accountCard()->click();
  QApplication::processEvents();
  ASSERT_NE(window.settingsPanel()->accountPage(), nullptr);
  // One press closes one level: first the account page with the panel left open, then the panel at
  // the second press. A handler that closed both at once would fail the check between them.
  pressEscape(window);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.settingsPanel()->accountPage(), nullptr);
  EXPECT_TRUE(window.router().showSettings());
  pressEscape(window);
  EXPECT_FALSE(window.router().showSettings());
  // So with the focus on one of the account page's controls (the panel's own Escape hears it).
  window.router().setShowSettings(true);
  window.settingsPanel()->accountCard()->click();
  QApplication::processEvents();
  ASSERT_NE(window.settingsPanel()->accountPage(), nullptr);
  QWidget* control = nullptr;
  for (auto* button : window.settingsPanel()->accountPage()->findChildren<QAbstractButton*>()) {
    // Takes the first button that is visible and accepts the focus; another could not be reached
    // by the Tab key and would not test this way of hearing Escape.
    if (control == nullptr && button->isVisible() && button->focusPolicy() != Qt::NoFocus) control = button;
  }
  ASSERT_NE(control, nullptr);
  control->setFocus(Qt::TabFocusReason);
  // Without the focus on this control the key would go to another widget, and the test would
  // repeat the case above instead of checking this one.
  ASSERT_TRUE(control->hasFocus());
  pressEscape(window);
  EXPECT_EQ(window.settingsPanel()->accountPage(), nullptr) << "back to the panel";
  EXPECT_TRUE(window.router().showSettings());
  pressEscape(window);
  EXPECT_FALSE(window.router().showSettings());

  // A model opened on the home tab (as "Open model" does).
  auto* home = shownView<MarketplaceHomeView>(window);
  ASSERT_NE(home, nullptr);
  home->openModel(sampleModel("m-1", "Tower"));
  QApplication::processEvents();
  ASSERT_NE(home->detail(), nullptr);
  pressEscape(window);
  EXPECT_EQ(home->detail(), nullptr);

  // An upload's review returns to the inbox.
  window.router().setSelectedTab(AppTab::adminReports);
  QApplication::processEvents();
  auto* reports = shownView<ReportsScreen>(window);
  ASSERT_NE(reports, nullptr);
  reports->openUpload(sampleModel("u-9", "Castle under review"), {});
  QApplication::processEvents();
  ASSERT_NE(reports->detail(), nullptr);
  pressEscape(window);
  EXPECT_EQ(reports->detail(), nullptr);
  // The detail being gone is not enough: the screen has to show its inbox again and not an empty
  // page.
  EXPECT_EQ(reports->currentWidget(), static_cast<QWidget*>(reports->inbox()));

  // A support case returns to its inbox.
  window.router().setSelectedTab(AppTab::adminSupport);
  QApplication::processEvents();
  auto* desk = shownView<SupportDeskView>(window);
  ASSERT_NE(desk, nullptr);
  MarketplaceSupportRequest request;
  request.id = "case-7";
  request.subject = "Cannot sign in";
  request.status = "new";
  desk->openRequest(request);
  QApplication::processEvents();
  ASSERT_NE(desk->detail(), nullptr);
  pressEscape(window);
  EXPECT_EQ(desk->detail(), nullptr);

  // A model opened from an administrators' tab ("Open model") over its screen.
  auto* workspace = shownView<AdminWorkspace>(window);
  ASSERT_NE(workspace, nullptr);
  workspace->openModel(sampleModel("m-5", "Noticed tower"), false);
  QApplication::processEvents();
  ASSERT_NE(workspace->modelDetail(), nullptr);
  pressEscape(window);
  EXPECT_EQ(workspace->modelDetail(), nullptr);

  // With nothing open, Escape leaves the tab as it is.
  pressEscape(window);
  EXPECT_EQ(window.router().selectedTab(), AppTab::adminSupport);
}

// Escape keeps what was typed on the sheet or page it closes: the same item opened again in the
// run shows it; Cancel discards it.
TEST_F(MainWindowTest, EscapeKeepsTheTypedDraftForTheSameItemAndCancelDiscardsIt) {
  signInAdministrator();
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  window.activateWindow();
  QApplication::processEvents();
  const auto settle = [] {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const auto textOf = [](QWidget* field) {
    // Serves the two kinds of field used here. The second cast is not checked, so a new case has
    // to return a QLineEdit or a QPlainTextEdit.
    if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
    return static_cast<QPlainTextEdit*>(field)->toPlainText();
  };

  MarketplaceSupportRequest request;
  request.id = "case-7";
  request.subject = "Cannot sign in";
  request.status = "new";
  const auto desk = [&] { return shownView<SupportDeskView>(window); };
  const auto accountPage = [&] { return window.settingsPanel()->accountPage(); };
  const auto modelDetail = [&]() -> MarketplaceDetailView* {
    auto* home = shownView<MarketplaceHomeView>(window);
    return home != nullptr ? dynamic_cast<MarketplaceDetailView*>(home->detail()) : nullptr;
  };
  struct Case {
    const char* name;
    // Opens the sheet or page of the item, and its field.
    std::function<QWidget*()> open;
    // Whether it is closed again.
    std::function<bool()> closed;
    // Cancel, where the sheet has one.
    std::function<void()> cancel;
  };
  // The functions hold the window and the helpers by reference and look the pages up at each call,
  // since closing and opening replaces them. An empty third function means that there is no Cancel
  // to test.
  const std::vector<Case> cases{
      {"the support desk's reply",
       [&]() -> QWidget* {
         window.router().setSelectedTab(AppTab::adminSupport);
         settle();
         if (desk() == nullptr) return nullptr;
         desk()->openRequest(request);
         settle();
         return desk()->detail() != nullptr ? desk()->detail()->bodyField() : nullptr;
       },
       [&] { return desk()->detail() == nullptr; }, {}},
      {"the account page's name",
       [&]() -> QWidget* {
         window.router().setShowSettings(true);
         window.settingsPanel()->accountCard()->click();
         settle();
         if (accountPage() == nullptr) return nullptr;
         // The field shows after a click on its button. When a kept draft has already opened it,
         // the button is left alone.
         if (!accountPage()->nameField()->isVisible()) accountPage()->changeNameButton()->click();
         settle();
         return accountPage()->nameField()->isVisible() ? accountPage()->nameField() : nullptr;
       },
       [&] { return accountPage() == nullptr && window.router().showSettings(); },
       {}},
      {"the report sheet's description",
       [&]() -> QWidget* {
         // The case before leaves the settings open over the shell, so they are closed before this
         // one turns to the home tab.
         window.router().setShowSettings(false);
         window.router().setSelectedTab(AppTab::home);
         settle();
         // Escape closes the sheet and leaves the model's detail under it, so the model is opened
         // only when it is not there yet.
         if (modelDetail() == nullptr) shownView<MarketplaceHomeView>(window)->openModel(sampleModel("m-1", "Tower"));
         settle();
         if (modelDetail() == nullptr) return nullptr;
         modelDetail()->beginReport();
         settle();
         MarketplaceReportSheet* sheet = modelDetail()->reportSheet();
         return sheet != nullptr && sheet->isVisible() ? sheet->findChild<QPlainTextEdit*>() : nullptr;
       },
       [&] { return !modelDetail()->reportSheet()->isVisible(); },
       [&] {
         for (auto* button : modelDetail()->reportSheet()->findChildren<QPushButton*>()) {
           if (button->text() == "Cancel") button->click();
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* field = c.open();
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::OtherFocusReason);
    // The name field already holds the user's name. Moving to the end adds the draft behind it,
    // and the text is then compared as a whole, the old part included.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClicks(field, " draft text");
    const QString typed = textOf(field);
    // Sent to the field itself, which is where the key arrives while somebody is typing; the field
    // has to let it through to the sheet or page.
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(c.closed()) << "Escape closes it";
    field = c.open();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(textOf(field), typed) << "opened again, it shows the draft";
    if (!c.cancel) continue;
    c.cancel();
    settle();
    field = c.open();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(textOf(field), "") << "Cancel discarded it";
  }
  // Another account keeps none of them.
  AppSessionUser other = LocalSessionStore::localUser(false);
  other.userID = "another-administrator";
  // The role is kept so that the support tab still exists for this user; what differs is the id,
  // and the same case then has to open with an empty reply.
  other.role = AppUserRole::admin;
  session_.signIn(other);
  settle();
  QWidget* body = cases.front().open();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(textOf(body), "");
}

TEST_F(MainWindowTest, TheReportsTabShowsTheReportInboxWithTheUploadQueueToAdministrators) {
  // An own store with an administrator instead of the fixture's. It is declared before the window,
  // which refers to it, and so is destroyed after it.
  LocalSessionStore admin{LocalSessionStore::localUser(true)};
  MainWindow window(themeStore_, languageStore_, admin, conversions_, window_.services);
  resize(window, 1440, 920);
  window.show();
  window.router().setSelectedTab(AppTab::adminReports);
  QApplication::processEvents();
  auto* screen = window.findChild<ReportsScreen*>("reportsScreen");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(screen->currentWidget(), static_cast<QWidget*>(screen->inbox()));
  EXPECT_NE(screen->findChild<QWidget*>("uploadReviewQueue"), nullptr);
}

TEST_F(MainWindowTest, TheMyModelsTabShowsTheLibraryAndStartsAfreshOnEveryReturn) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  const auto myModels = [&window] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dynamic_cast<MyModelsView*>(window.findChild<QWidget*>("MyModelsPage"));
  };
  window.router().setSelectedTab(AppTab::MyModels);
  ASSERT_NE(myModels(), nullptr);
  // The counterpart to the change of language: there this filter is kept, while leaving the tab
  // and coming back must bring the page in its first state, with all sources shown.
  myModels()->setSourceFilter(LibraryViews::SourceFilter::aiSandbox);
  window.router().setSelectedTab(AppTab::home);
  EXPECT_EQ(myModels(), nullptr);
  window.router().setSelectedTab(AppTab::MyModels);
  ASSERT_NE(myModels(), nullptr);
  EXPECT_EQ(myModels()->sourceFilter(), LibraryViews::SourceFilter::all);
}

TEST_F(MainWindowTest, TheHistoryTabShowsTheModerationHistoryToAnAdministrator) {
  AppSessionUser admin = *session_.currentUser();
  // Takes the current user and changes the role alone, so the id and the other details stay those
  // of the local user.
  admin.role = AppUserRole::admin;
  session_.signIn(admin);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  resize(window, 1440, 920);
  window.router().setSelectedTab(AppTab::adminHistory);
  QApplication::processEvents();
  const auto* title = window.findChild<QLabel*>("historyTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Moderation history");
  EXPECT_NE(window.findChild<QLineEdit*>("historySearch"), nullptr);
}

// The model of a link on the site opens once the server has named it (the window tests against
// the stand-in show it); a link of another site leaves the window as it is.
TEST_F(MainWindowTest, AMarketplaceLinkOfAnotherSiteIsIgnored) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  // Away from the home tab first, so that following the link by mistake would show as a change of
  // tab as well as in the id of the opened model.
  window.router().setSelectedTab(AppTab::convert);
  window.openURL("https://example.com/3d-models/castle-7");
  QApplication::processEvents();
  EXPECT_EQ(window.router().selectedTab(), AppTab::convert);
  EXPECT_FALSE(window.router().marketplaceDetailModelID());
}

}  // namespace
}  // namespace Tessaria
