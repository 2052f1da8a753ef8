// A live switch of scheme and language (each both ways) on the window, on Qt's offscreen
// platform: every page the switch builds again keeps what the user typed and set on it. One case
// per page: its state is set as a user sets it, the four switches run, and after each the fields,
// the open editor and the keyboard focus are checked on the page built anew. The pages are
// written to TESSARIA_WRITE_SNAPSHOTS=<folder> after each switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>
#include <string>

#include "app/main_window.hpp"
#include "app/tab_host.hpp"
#include "app/window_test_stores.hpp"
#include "convert/convert_test_support.hpp"
#include "convert/convert_view.hpp"
#include "convert/fine_tune_panel.hpp"
#include "convert/progress_view.hpp"
#include "convert/setup_pages.hpp"
#include "convert/size_step.hpp"
#include "library/library_test_support.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_grid.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "app/admin_workspace.hpp"
#include "app/profile_host.hpp"
#include "convert/stl_page.hpp"
#include "marketplace/views/publisher_profile_admin_panel.hpp"
#include "marketplace/views/publisher_profile_view.hpp"
#include "marketplace/views/marketplace_detail_moderation_panel.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"
#include "platform/ui/file_chooser.hpp"
#include "platform/ui/kit_style.hpp"
#include "support/offscreen_application.hpp"
#include "support/qt_test_support.hpp"
#include "support/scratch_folder.hpp"
#include "support/snapshots.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using TestingSupport::shownView;
using TestingSupport::waitFor;

// One row of the parameterised test, which runs `set` once, `check` after each of the four
// switches and `finish` once at the end. `check` must therefore leave the window in a state in
// which it can run again. The functions receive only the window, so a case that needs a folder or
// an earlier pointer keeps it in a static.
struct SwitchCase {
  const char* name;
  // True for cases on the administrators' tabs and panels; the sign-in then happens before the
  // window is built.
  bool administrator = false;
  // Sets the page's state on the window, as a user does.
  std::function<void(MainWindow&)> set;
  // Checks it on the page built anew, after each switch.
  std::function<void(MainWindow&)> check;
  // After the last switch: what the kept state does (Convert & Save, the rename's Return).
  std::function<void(MainWindow&)> finish = {};
};

// The profile over the window before the last switch.
QPointer<PublisherProfileView> shownProfile;

// Null until the Convert view is the one shown, which is why callers poll it with waitFor.
Convert::ConvertView* convertView(MainWindow& window) { return shownView<Convert::ConvertView>(window); }

// Gives the top page of the Convert road if it has the asked type. Null covers a missing view as
// well as another page on top, so one check tells whether the road stands on that step. A switch
// replaces the page, so the pointer has to be fetched again after each one.
template <typename Page>
Page* convertPage(MainWindow& window) {
  Convert::ConvertView* view = convertView(window);
  return view == nullptr ? nullptr : dynamic_cast<Page*>(view->navigation()->top());
}

// The quad OBJ chosen on the Convert tab, its setup page started: the size step shows.
void openSizeStep(MainWindow& window, TestingSupport::ScratchFolder& files) {
  window.router().setSelectedTab(AppTab::convert);
  // A fatal assertion leaves only the function it stands in. Callers wrap this helper in
  // ASSERT_NO_FATAL_FAILURE, or they would go on with a page that is not there.
  ASSERT_TRUE(waitFor([&] { return convertView(window) != nullptr; }));
  files.write("quad.mtl", std::string(Convert::Testing::quadMTL));
  const auto model = files.write("quad.obj", std::string(Convert::Testing::quadOBJ));
  // Handing the file to the model directly spares the test a file chooser, which would block in
  // its own event loop.
  convertView(window)->model().handleFile(model);
  ASSERT_TRUE(waitFor([&] {
    auto* setup = convertPage<Convert::ObjSetupView>(window);
    // The button is polled together with the preparation, because click() on a disabled button
    // does nothing and the wait for the size step would then time out.
    return setup != nullptr && setup->preparation().prepared() && setup->startButton()->isEnabled();
  }));
  convertPage<Convert::ObjSetupView>(window)->startButton()->click();
  ASSERT_TRUE(waitFor([&] {
    auto* step = convertPage<Convert::SizeStepView>(window);
    // Waits for the view model as well as for the page, so that callers can read the step's state
    // at once.
    return step != nullptr && step->viewModel() != nullptr;
  }));
}

// 440 committed in the size field, the fine-tune panel opened and Layering switched on there.
void commitSizeWithLayering(Convert::SizeStepView& step) {
  // Selecting everything first makes the keys replace the number in the field; without it they
  // would be inserted into the old text.
  step.sizeField()->setFocus();
  step.sizeField()->selectAll();
  QTest::keyClicks(step.sizeField(), "440");
  // Return is what commits the size. ConvertTypedSizeWithItsFocus leaves this key out to get a
  // number that is typed but not committed.
  QTest::keyClick(step.sizeField(), Qt::Key_Return);
  ASSERT_EQ(step.state().committedSize(), 440);
  QTest::mouseClick(step.fineTuneTab(), Qt::LeftButton);
  ASSERT_TRUE(step.isFineTuneOpen());
  // The card is found by its object name and its first push button taken as the switch. The
  // assertion on layeringEnabled at the end confirms that the right one was clicked.
  auto* layering = step.fineTunePanel()->findChild<QWidget*>("convert.fineTune.4");
  ASSERT_NE(layering, nullptr);
  layering->findChild<QPushButton*>()->click();
  QApplication::processEvents();
  ASSERT_TRUE(step.state().fineTune().layeringEnabled);
}

// Convert & Save on the size step: the configuration the progress screen converts. The save
// runs on the test's services and ends before the test does, which then takes them down.
std::optional<ConversionConfig> convertAndSave(MainWindow& window) {
  // Reports failure as nullopt at each step, because gtest's fatal assertions can only be used in
  // functions that return void. The callers assert on the result.
  auto* step = convertPage<Convert::SizeStepView>(window);
  if (step == nullptr) return std::nullopt;
  // The step's preview starts one turn after it shows.
  if (!waitFor([&] { return step->finishButton()->isEnabled(); })) return std::nullopt;
  // Clicks without pressing Return in the size field first, so a size that is only typed has to be
  // taken over by the click itself.
  step->finishButton()->click();
  auto* progress = convertPage<Convert::ConversionProgressView>(window);
  if (progress == nullptr) return std::nullopt;
  // Shares ownership of the run, so that it can still be polled and read should the progress view
  // go away during the wait.
  const std::shared_ptr<Convert::ConversionProgressModel> run = progress->heldRun();
  // Any phase other than running ends the wait, a failed one included. The callers compare only
  // the configuration, so the outcome of the conversion does not matter here.
  if (!waitFor([&] { return run->phase() != Convert::ConversionProgressModel::Phase::running; })) {
    return std::nullopt;
  }
  return run->config();
}

// The step's committed size, Layering on in its state and in the panel's open card.
void expectSizeWithLayering(MainWindow& window) {
  auto* step = convertPage<Convert::SizeStepView>(window);
  // Fatal, because the lines below use the pointer. The others are EXPECTs, so one run reports
  // every value that was lost.
  ASSERT_NE(step, nullptr) << "the road stays on the size step";
  EXPECT_EQ(step->state().committedSize(), 440);
  // The size is checked in the step's state and in the configuration made from it, because the
  // conversion works from the configuration.
  EXPECT_EQ(step->state().config().targetMaxEdgeBlocks, 440);
  EXPECT_TRUE(step->state().fineTune().layeringEnabled);
  EXPECT_TRUE(step->isFineTuneOpen());
  // An open panel alone would not do: the layering card inside it has to be unfolded as well.
  EXPECT_TRUE(step->fineTunePanel()->model().isExpanded(Convert::FineTuneSection::layering));
}

// The first of the saved models.
SavedModelRecord tower;

// Two saved models in the window's library: "Tower" and "Spire".
void saveModels(TestingSupport::WindowServices& window, const TestingSupport::ScratchFolder& folder,
                const std::string& userID) {
  // The window's services get the same roots as the library made here, so the window later finds
  // the two models on disk.
  window.libraryRoots = {folder.path() / "support", folder.path() / "documents"};
  SavedModelLibrary::Options options;
  options.roots = window.libraryRoots;
  options.loadsInBackground = false;
  options.runner = &TestingSupport::testTaskRunner();
  options.languageCode = [] { return std::string("en"); };
  // This library lives only as long as the function, so it is gone before the test builds the
  // window over the same folders. It is opened for the given user ID, which the tests take from
  // the session's current user.
  SavedModelLibrary library(userID, options);
  // The saved record is remembered, because the rename case opens it and compares its id after
  // every switch.
  tower = TestingSupport::saveNow(library, TestingSupport::sampleContent("Tower.stl"));
  TestingSupport::saveNow(library, TestingSupport::sampleContent("Spire.stl"));
}

// Handles pending events before looking, so that a rebuild already posted is done and the pointer
// is not that of a page about to be replaced.
MyModelsView* myModels(MainWindow& window) {
  QApplication::processEvents();
  return shownView<MyModelsView>(window);
}

void showLibrary(MainWindow& window) {
  window.router().setSelectedTab(AppTab::MyModels);
  // Two models were saved before the window was built, so an empty state here means only that the
  // records have not arrived yet.
  ASSERT_TRUE(waitFor([&] { return myModels(window) != nullptr && !myModels(window)->showsEmptyState(); }));
}

// Null both when the desk is not shown and when it has no case open.
SupportDetailView* supportDetail(MainWindow& window) {
  auto* desk = shownView<SupportDeskView>(window);
  return desk == nullptr ? nullptr : desk->detail();
}

void openSupportCase(MainWindow& window, const std::string& category) {
  window.router().setSelectedTab(AppTab::adminSupport);
  QApplication::processEvents();
  auto* desk = shownView<SupportDeskView>(window);
  ASSERT_NE(desk, nullptr);
  // The request is made up here and given straight to the desk, so the case needs no inbox entry.
  // Its category is the caller's: the legal notice case relies on a reason field that the account
  // cases do not use.
  MarketplaceSupportRequest request;
  request.id = "case-7";
  request.subject = "Cannot sign in";
  request.category = category;
  request.status = "new";
  request.requesterEmail = "player@example.org";
  request.message = "Please help.";
  desk->openRequest(request);
  ASSERT_NE(desk->detail(), nullptr);
}

// A reply typed into the composer, the focus in its text.
void typeReply(MainWindow& window) {
  SupportDetailView* detail = supportDetail(window);
  ASSERT_NE(detail, nullptr);
  detail->bodyField()->setFocus();
  // Sends key events to the widget, so the composer's handlers run as they do for a user and the
  // send button follows the text.
  QTest::keyClicks(detail->bodyField(), "Your account is unlocked again.");
  // Establishes the starting point: expectReply asks for the same enabled button after each
  // switch, which would say nothing about the switch if it had been disabled before.
  ASSERT_TRUE(detail->sendButton()->isEnabled());
}

void expectReply(MainWindow& window) {
  SupportDetailView* detail = supportDetail(window);
  ASSERT_NE(detail, nullptr) << "the case stays open";
  EXPECT_EQ(detail->request().id, "case-7");
  EXPECT_EQ(detail->bodyField()->toPlainText().toStdString(), "Your account is unlocked again.");
  // Shows more than the text does: the button is enabled only if writing the text back also
  // reached the page's handlers.
  EXPECT_TRUE(detail->sendButton()->isEnabled()) << "the reply can go";
}

MarketplaceModel sampleModel(const std::string& id, const std::string& title) {
  MarketplaceModel model;
  model.id = id;
  model.title = title;
  model.totalBlocks = 1234;
  return model;
}

// Null when Discover is not shown, when no model is open and when the detail is of another type.
// Fetch it again after a switch, since the detail is replaced along with its page.
MarketplaceDetailView* discoverDetail(MainWindow& window) {
  auto* home = shownView<MarketplaceHomeView>(window);
  return home == nullptr ? nullptr : dynamic_cast<MarketplaceDetailView*>(home->detail());
}

// A 4 x 2 x 1 box in ASCII STL.
std::string boxSTL() {
  std::string stl = "solid box\n";
  // Corners 0 to 3 lie at z = 0, and 4 to 7 are the same corners at z = 1, so corner 6 at (4, 2,
  // 1) stands above corner 2 at (4, 2, 0).
  const float c[8][3] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}, {0, 0, 1}, {4, 0, 1}, {4, 2, 1}, {0, 2, 1}};
  // Two triangles for each of the six sides, wound counter-clockwise as seen from outside. {0, 2,
  // 1} runs (0, 0, 0), (4, 2, 0), (4, 0, 0), and its cross product is (0, 0, -8), pointing down
  // and out of the box. Keep this order when editing: the normals written below are zero, so only
  // the winding tells inside from outside.
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {2, 3, 7}, {2, 7, 6}, {1, 2, 6}, {1, 6, 5}, {0, 4, 7}, {0, 7, 3}};
  for (const auto& face : faces) {
    stl += "facet normal 0 0 0\nouter loop\n";
    for (const int i : face) {
      // to_string writes a float with six decimals, so corner 1 becomes "vertex 4.000000 0.000000
      // 0.000000".
      stl += "vertex " + std::to_string(c[i][0]) + " " + std::to_string(c[i][1]) + " " + std::to_string(c[i][2]) + "\n";
    }
    stl += "endloop\nendfacet\n";
  }
  return stl + "endsolid box\n";
}

// The first text field shown on the selected tab's page.
QLineEdit* firstField(MainWindow& window) {
  QApplication::processEvents();
  // processEvents does not carry out the deletions asked for with deleteLater, so they are run
  // here. Otherwise the search below could meet fields of a screen that was already replaced.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QLineEdit* field : window.tabHost()->currentWidget()->findChildren<QLineEdit*>()) {
    // Hidden and read-only fields are passed over, because a user could not type a search into
    // them.
    if (field->isVisible() && !field->isReadOnly()) return field;
  }
  return nullptr;
}

// Every tab has a word of its own, so a search that came back on the wrong tab fails the
// comparison.
constexpr std::pair<AppTab, const char*> administratorSearches[] = {
    {AppTab::adminReports, "castle"}, {AppTab::adminSupport, "refund"}, {AppTab::adminUsers, "steve"},
    {AppTab::adminHistory, "removed"}};

// Each entry becomes a test named after its `.name`, so the names must be unique and made of
// letters, digits and underscores only. The name also goes into the file names of the snapshots.
const SwitchCase switchCases[] = {
    {
        .name = "ConvertSizeAndLayering",
        .set =
            [](MainWindow& window) {
              // Static, so that the folder object lasts beyond `set`: the page goes on working
              // with the chosen model through all four switches and the conversion at the end.
              static TestingSupport::ScratchFolder files{"switch-convert-model"};
              ASSERT_NO_FATAL_FAILURE(openSizeStep(window, files));
              ASSERT_NO_FATAL_FAILURE(commitSizeWithLayering(*convertPage<Convert::SizeStepView>(window)));
            },
        .check = [](MainWindow& window) { expectSizeWithLayering(window); },
        .finish =
            [](MainWindow& window) {
              // The conversion is the real proof: a step could show 440 and still hand another
              // size to the progress screen.
              const std::optional<ConversionConfig> config = convertAndSave(window);
              ASSERT_TRUE(config) << "Convert & Save goes on to the progress screen";
              EXPECT_EQ(config->targetMaxEdgeBlocks, 440);
              EXPECT_TRUE(config->options.heightLayers) << "with the layering";
            },
    },
    {
        .name = "ConvertTypedSizeWithItsFocus",
        .set =
            [](MainWindow& window) {
              static TestingSupport::ScratchFolder files{"switch-convert-typed"};
              ASSERT_NO_FATAL_FAILURE(openSizeStep(window, files));
              auto* step = convertPage<Convert::SizeStepView>(window);
              ASSERT_NO_FATAL_FAILURE(commitSizeWithLayering(*step));
              step->sizeField()->setFocus();
              step->sizeField()->selectAll();
              // No Return follows, so from here on two sizes exist side by side: 123 in the field
              // and 440 in the state. The check asks for both, which fails if a switch commits the
              // typed number or drops it.
              QTest::keyClicks(step->sizeField(), "123");
            },
        .check =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(expectSizeWithLayering(window));
              auto* step = convertPage<Convert::SizeStepView>(window);
              EXPECT_EQ(step->sizeField()->text(), "123") << "the typed size waits, not committed";
              // Compared with the field of the page just built; a pointer kept from `set` would
              // belong to a page that has been replaced.
              EXPECT_EQ(QApplication::focusWidget(), step->sizeField());
            },
        .finish =
            [](MainWindow& window) {
              const std::optional<ConversionConfig> config = convertAndSave(window);
              ASSERT_TRUE(config);
              // convertAndSave only clicks the finish button, so 123 has replaced the committed
              // 440 by that click alone.
              EXPECT_EQ(config->targetMaxEdgeBlocks, 123) << "the typed size is the one converted";
              EXPECT_TRUE(config->options.heightLayers);
            },
    },
    {
        .name = "MyModelsSearchWithItsFocus",
        .set =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(showLibrary(window));
              myModels(window)->searchField()->setFocus();
              // Matches only one of the two saved titles: "Tow" is part of "Tower" and not of
              // "Spire".
              QTest::keyClicks(myModels(window)->searchField(), "Tow");
            },
        .check =
            [](MainWindow& window) {
              MyModelsView* page = myModels(window);
              ASSERT_NE(page, nullptr);
              EXPECT_EQ(page->searchField()->text(), "Tow");
              EXPECT_EQ(QApplication::focusWidget(), page->searchField());
              EXPECT_FALSE(page->showsEmptyState()) << "Tower matches";
            },
    },
    {
        .name = "MyModelsRenameInProgress",
        .set =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(showLibrary(window));
              myModels(window)->openModel(tower);
              SavedModelDetailView* detail = myModels(window)->detail();
              ASSERT_NE(detail, nullptr);
              // The scale environment shown, once the preview is there.
              ASSERT_TRUE(waitFor([&] {
                // The condition handles events itself, so the preview can make progress between
                // two looks at the toggle.
                QApplication::processEvents();
                return detail->environmentToggle()->isVisible() && detail->environmentToggle()->isEnabled();
              }));
              // Switched on before the rename begins, so that one case covers both things kept for
              // an open detail.
              detail->environmentToggle()->click();
              ASSERT_TRUE(detail->model().isEnvironmentEnabled());
              detail->setFocus();
              QTest::keyClick(detail, Qt::Key_F2);
              ASSERT_TRUE(detail->model().isEditingTitle());
              detail->titleField()->selectAll();
              // Typed but not confirmed: the draft and the saved title differ until `finish`
              // presses Return.
              QTest::keyClicks(detail->titleField(), "Tower at dusk");
            },
        .check =
            [](MainWindow& window) {
              MyModelsView* page = myModels(window);
              ASSERT_NE(page, nullptr);
              SavedModelDetailView* detail = page->detail();
              ASSERT_NE(detail, nullptr) << "the detail stays open";
              EXPECT_EQ(detail->model().currentRecord().id, tower.id);
              EXPECT_TRUE(detail->model().isEditingTitle()) << "the rename field stays open";
              EXPECT_TRUE(detail->titleField()->isVisible());
              EXPECT_EQ(detail->titleField()->text(), "Tower at dusk");
              // A field that shows the text over a model still holding the old draft would pass
              // the line above and fail here.
              EXPECT_EQ(detail->model().draftTitle(), "Tower at dusk");
              EXPECT_TRUE(detail->model().isEnvironmentEnabled()) << "the scale environment stays";
              EXPECT_EQ(QApplication::focusWidget(), detail->titleField());
            },
        .finish =
            [](MainWindow& window) {
              SavedModelDetailView* detail = myModels(window)->detail();
              // Confirms the rename on the last page built, which shows that its title field is
              // connected to its own model and the library, not merely filled with text.
              QTest::keyClick(detail->titleField(), Qt::Key_Return);
              EXPECT_FALSE(detail->model().isEditingTitle());
              EXPECT_EQ(detail->model().currentRecord().title, "Tower at dusk") << "the new title is saved";
            },
    },
    {
        .name = "SupportReplyWithItsFocus",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(openSupportCase(window, "account"));
              ASSERT_NO_FATAL_FAILURE(typeReply(window));
            },
        .check =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(expectReply(window));
              EXPECT_EQ(QApplication::focusWidget(), supportDetail(window)->bodyField());
            },
    },
    {
        .name = "SupportLegalNoticeOutcome",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(openSupportCase(window, "legal_notice"));
              SupportDetailView* detail = supportDetail(window);
              ASSERT_NE(detail->reasonField(), nullptr);
              detail->reasonField()->setFocus();
              // This page has two text areas to fill, so the case also shows that each text
              // returns to its own area and that the two are not exchanged.
              QTest::keyClicks(detail->reasonField(), "The model was removed.");
              ASSERT_NO_FATAL_FAILURE(typeReply(window));
            },
        .check =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(expectReply(window));
              SupportDetailView* detail = supportDetail(window);
              EXPECT_EQ(detail->reasonField()->toPlainText().toStdString(), "The model was removed.");
              // Asks the view as well as the widget, because the reason the view reports has to
              // follow the text that was written back.
              EXPECT_EQ(detail->moderationReason(), "The model was removed.");
            },
    },
    {
        // The desk behind another tab while the switch runs: it is built again when it is next
        // selected, with the reply still in it.
        .name = "SupportReplyOnAHiddenTab",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              ASSERT_NO_FATAL_FAILURE(openSupportCase(window, "account"));
              ASSERT_NO_FATAL_FAILURE(typeReply(window));
              // From here on Home is the selected tab, so the test's own comparison of the page
              // before and after a switch concerns Home. The desk is looked at only once `check`
              // selects its tab.
              window.router().setSelectedTab(AppTab::home);
              QApplication::processEvents();
            },
        .check =
            [](MainWindow& window) {
              window.router().setSelectedTab(AppTab::adminSupport);
              QApplication::processEvents();
              ASSERT_NO_FATAL_FAILURE(expectReply(window));
              // Goes back to Home, so that the next switch again finds the desk behind another
              // tab.
              window.router().setSelectedTab(AppTab::home);
              QApplication::processEvents();
            },
    },
    {
        // A report begun on a model opened on Discover: the sheet stays open with its reason and
        // description.
        .name = "DiscoverReportInProgress",
        .set =
            [](MainWindow& window) {
              QApplication::processEvents();
              auto* home = shownView<MarketplaceHomeView>(window);
              ASSERT_NE(home, nullptr);
              // The search and the filter panel belong to the screen behind the model. They are
              // set before the model opens, so the check can show that an open detail does not
              // keep them from being recorded.
              home->setQuery("tower");
              home->filterButton()->click();
              ASSERT_TRUE(home->showsFilters());
              home->openModel(sampleModel("m-1", "Tower"));
              MarketplaceDetailView* detail = discoverDetail(window);
              ASSERT_NE(detail, nullptr);
              detail->beginReport();
              ASSERT_NE(detail->reportSheet(), nullptr);
              detail->reportSheet()->selectReason(MarketplaceReportReason::copyrightOrLicense);
              // Takes the first plain text area of the sheet; the check finds it in the same way,
              // so both refer to the same field.
              auto* notes = detail->reportSheet()->findChild<QPlainTextEdit*>();
              ASSERT_NE(notes, nullptr);
              notes->setFocus();
              QTest::keyClicks(notes, "It is my castle.");
            },
        .check =
            [](MainWindow& window) {
              auto* home = shownView<MarketplaceHomeView>(window);
              ASSERT_NE(home, nullptr);
              EXPECT_EQ(home->query(), "tower");
              EXPECT_TRUE(home->showsFilters()) << "the filter panel stays open behind the model";
              MarketplaceDetailView* detail = discoverDetail(window);
              ASSERT_NE(detail, nullptr) << "the model stays open";
              MarketplaceReportSheet* sheet = detail->reportSheet();
              ASSERT_NE(sheet, nullptr) << "the report stays open";
              EXPECT_TRUE(sheet->isVisible());
              // The reason comes back through selectReason and the notes through the sheet's own
              // PageFields, so this line and the next cover two separate routes.
              EXPECT_EQ(sheet->selectedReason(), MarketplaceReportReason::copyrightOrLicense);
              EXPECT_EQ(sheet->notes(), "It is my castle.");
              EXPECT_EQ(QApplication::focusWidget(), sheet->findChild<QPlainTextEdit*>());
            },
    },
    {
        // A model an administrators' tab opened over its screen, its details open with a reason
        // typed in the review panel.
        .name = "AdministratorsModelReviewReason",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              window.router().setSelectedTab(AppTab::adminHistory);
              QApplication::processEvents();
              auto* workspace = shownView<AdminWorkspace>(window);
              ASSERT_NE(workspace, nullptr);
              // The second argument is the notice flag that the check reads back with
              // modelReviewsNotice. It is kept beside the model, since it is not one of the page's
              // fields.
              workspace->openModel(sampleModel("m-5", "Noticed tower"), true);
              auto* detail = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail());
              ASSERT_NE(detail, nullptr);
              // The review panel is asked for only after the details are shown, because the reason
              // is typed in there.
              detail->showDetails();
              ASSERT_NE(detail->moderationPanel(), nullptr);
              auto* reason = detail->moderationPanel()->findChild<QPlainTextEdit*>();
              ASSERT_NE(reason, nullptr);
              reason->setFocus();
              QTest::keyClicks(reason, "Copied from another site.");
              ASSERT_EQ(detail->moderationReason(), "Copied from another site.");
            },
        .check =
            [](MainWindow& window) {
              auto* workspace = shownView<AdminWorkspace>(window);
              ASSERT_NE(workspace, nullptr);
              auto* detail = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail());
              ASSERT_NE(detail, nullptr) << "the model stays open over the tab";
              EXPECT_TRUE(workspace->modelReviewsNotice());
              // Asserted before the panel is used: the dialog is a window of its own, so it is
              // opened again by the sheets' restore and not by the walk over the page.
              ASSERT_NE(detail->detailsDialog(), nullptr) << "its details stay open";
              ASSERT_NE(detail->moderationPanel(), nullptr);
              EXPECT_EQ(detail->moderationPanel()->findChild<QPlainTextEdit*>()->toPlainText().toStdString(),
                        "Copied from another site.");
              EXPECT_EQ(detail->moderationReason(), "Copied from another site.");
            },
    },
    {
        // The STL page with its settings: the roof and layering sections on, a live size set.
        .name = "ConvertSTLSettings",
        .set =
            [](MainWindow& window) {
              static TestingSupport::ScratchFolder files{"switch-convert-stl"};
              window.router().setSelectedTab(AppTab::convert);
              ASSERT_TRUE(waitFor([&] { return convertView(window) != nullptr; }));
              convertView(window)->model().handleFile(files.write("box.stl", boxSTL()));
              ASSERT_TRUE(waitFor([&] { return convertPage<Convert::STLView>(window) != nullptr; }));
              Convert::STLView* page = convertPage<Convert::STLView>(window);
              // Toggling is also what switches a section on here, as the assertions on roofEnabled
              // and layeringEnabled below confirm.
              page->state().toggleSection(Convert::STLAccordionSection::roof);
              page->state().toggleSection(Convert::STLAccordionSection::layering);
              page->state().livePreviewSize = 40;
              // The size was written straight into the state, past the page's controls, so the
              // page has to be told of it by hand.
              page->stateChanged();
              ASSERT_TRUE(page->state().roofEnabled);
              ASSERT_TRUE(page->state().layeringEnabled);
            },
        .check =
            [](MainWindow& window) {
              Convert::STLView* page = convertPage<Convert::STLView>(window);
              ASSERT_NE(page, nullptr) << "the road stays on the STL page";
              EXPECT_TRUE(page->state().roofEnabled);
              EXPECT_TRUE(page->state().layeringEnabled);
              EXPECT_EQ(page->state().livePreviewSize, 40);
              EXPECT_TRUE(page->state().expandedSTLSections.contains(Convert::STLAccordionSection::layering));
              ASSERT_TRUE(page->state().stlURL) << "the page works on a copy of its own";
              // The path alone would not be enough: the file behind it must still be there after
              // the page before has gone.
              EXPECT_TRUE(std::filesystem::exists(*page->state().stlURL));
            },
    },
    {
        // An administrator's reason typed on another account's profile over the window: the
        // profile is built again in a new language or scheme (its colours are those of the
        // scheme it was built in) and reads the account again.
        .name = "ProfileAdministratorReason",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              window.router().setPublisherProfileOverlay("someone");
              // The profile and its administrator panel may appear later than the call that opens
              // the overlay, so both are polled.
              ASSERT_TRUE(waitFor([&] {
                QApplication::processEvents();
                PublisherProfileView* view = window.profileHost()->view();
                return view != nullptr && view->adminPanel() != nullptr;
              }));
              // Remembered for the check, which expects a different view after each switch and
              // then stores that one for the next round.
              shownProfile = window.profileHost()->view();
              QPlainTextEdit* reason = window.profileHost()->view()->adminPanel()->reasonField();
              reason->setFocus();
              QTest::keyClicks(reason, "Spam in every title.");
            },
        .check =
            [](MainWindow& window) {
              // Also waits for the reason to be filled in, because the panel can exist before the
              // text has been written back to it.
              ASSERT_TRUE(waitFor([&] {
                QApplication::processEvents();
                PublisherProfileView* view = window.profileHost()->view();
                return view != nullptr && view->adminPanel() != nullptr &&
                       !view->adminPanel()->reasonField()->toPlainText().isEmpty();
              }));
              EXPECT_EQ(window.profileHost()->view()->adminPanel()->reasonField()->toPlainText().toStdString(),
                        "Spam in every title.");
              // shownProfile is a QPointer and turns null once the old view is destroyed. A plain
              // pointer could fail here by chance if the new view were allocated at the same
              // address.
              EXPECT_NE(window.profileHost()->view(), shownProfile.data()) << "the profile is built again";
              shownProfile = window.profileHost()->view();
            },
    },
    {
        // A search typed on every administrators' tab: the tabs behind the selected one are
        // built again when they are next selected, each with its own search.
        .name = "AdministratorsSearchOnEveryTab",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              for (const auto& [tab, text] : administratorSearches) {
                // The loop ends on the History tab, so that is the one on screen when a switch
                // runs, and the other three are rebuilt from behind it.
                window.router().setSelectedTab(tab);
                QLineEdit* field = firstField(window);
                ASSERT_NE(field, nullptr) << text;
                field->setFocus();
                QTest::keyClicks(field, text);
              }
            },
        .check =
            [](MainWindow& window) {
              for (const auto& [tab, text] : administratorSearches) {
                window.router().setSelectedTab(tab);
                QLineEdit* field = firstField(window);
                ASSERT_NE(field, nullptr) << text;
                EXPECT_EQ(field->text().toStdString(), text);
              }
            },
    },
    {
        // A report's decision begun: the reporting-abuse disclosure opened, its reason panel
        // open with a reason typed.
        .name = "ReportDecisionReason",
        .administrator = true,
        .set =
            [](MainWindow& window) {
              window.router().setSelectedTab(AppTab::adminReports);
              QApplication::processEvents();
              auto* reports = shownView<ReportsScreen>(window);
              ASSERT_NE(reports, nullptr);
              // Made up here and given straight to the screen, so the case does not depend on what
              // the inbox holds.
              MarketplaceReportInboxItem report;
              report.id = "report-4";
              report.modelID = "m-4";
              report.modelTitle = "Copied castle";
              report.status = "open";
              reports->openReport(report);
              auto* detail = dynamic_cast<ReportDetailView*>(reports->detail());
              ASSERT_NE(detail, nullptr);
              // Follows the user's order: the toggle opens the disclosure, then the button
              // belonging to it opens the reason panel, which is asserted to be visible before
              // anything is typed.
              detail->findChild<QPushButton*>("reportAbuseToggle")->click();
              detail->findChild<QPushButton*>("reportAbusive")->click();
              auto* reason = detail->findChild<QPlainTextEdit*>("reportReason");
              ASSERT_TRUE(reason->isVisible());
              reason->setFocus();
              QTest::keyClicks(reason, "Reported the same castle ten times.");
            },
        .check =
            [](MainWindow& window) {
              auto* reports = shownView<ReportsScreen>(window);
              ASSERT_NE(reports, nullptr);
              auto* detail = dynamic_cast<ReportDetailView*>(reports->detail());
              ASSERT_NE(detail, nullptr) << "the report stays open";
              EXPECT_EQ(detail->currentReport().id, "report-4");
              // Reads the detail's state besides its widgets, since a panel could be shown again
              // while the decision behind it was lost.
              EXPECT_EQ(detail->decisionState().reasonAction, MarketplaceAdmin::ReportDecision::rejectAbusive);
              EXPECT_EQ(detail->decisionState().moderationReason, "Reported the same castle ten times.");
              EXPECT_TRUE(detail->findChild<QPushButton*>("reportAbuseToggle")->isChecked());
              EXPECT_TRUE(detail->findChild<QPlainTextEdit*>("reportReason")->isVisible());
            },
    },
};

// gtest finds this overload by argument-dependent lookup and prints the case's name in its
// messages; without it the object would appear as raw bytes.
void PrintTo(const SwitchCase& kase, std::ostream* out) { *out << kase.name; }

// Serves the parameterised test and a plain TEST_F, which gtest treats as two suites, so the
// application is made and deleted once for each. The stores, the session and the services come
// from WindowTestStores and are new for every test.
class PageSwitchTest : public ::testing::TestWithParam<SwitchCase>, protected TestingSupport::WindowTestStores {
 protected:
  PageSwitchTest() : WindowTestStores("tessaria-window-switch") {}
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_window_switch_tests");
  }
  static void TearDownTestSuite() {
    // Qt allows one application object at a time, so this one has to go before another suite makes
    // its own.
    delete application_;
    application_ = nullptr;
  }

  const TestingSupport::ScratchFolder library_{"window-switch-library"};
  static inline QApplication* application_ = nullptr;
};

TEST_P(PageSwitchTest, ASwitchKeepsWhatWasTypedAndSet) {
  const SwitchCase& kase = GetParam();
  if (kase.administrator) signInAdministrator();
  // Has to follow the sign-in: the models are saved for whoever is the current user, and the
  // window lists that user's library.
  saveModels(window_, library_, session_.currentUser()->userID);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.activateWindow();
  // focusWidget() is null while none of the application's windows is active, so the cases that
  // check the keyboard focus depend on this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_NO_FATAL_FAILURE(kase.set(window));
  QApplication::processEvents();

  // Each step changes either the scheme or the language and starts from where the one before
  // ended: dark, then German, then light, then English again. A step that changed nothing would
  // fail the comparison of pages below.
  const std::pair<const char*, std::function<void()>> switches[] = {
      {"dark", [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark); }},
      {"dark-de",
       [&] { switchLanguage(window, AppLanguageStore::AppLanguage::german); }},
      {"light-de", [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::light); }},
      {"light-en",
       [&] { switchLanguage(window, AppLanguageStore::AppLanguage::english); }},
  };
  for (const auto& [name, run] : switches) {
    SCOPED_TRACE(name);
    // Used only for its address. The old page may be destroyed during the switch, so it must not
    // be dereferenced after `run`.
    QWidget* before = window.tabHost()->currentWidget();
    run();
    // Two rounds, because what the first one handles can post more work, such as the zero timer
    // with which PageFields::restore sets the scrolled places.
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_NE(window.tabHost()->currentWidget(), before) << "the page is built again";
    // Checked before the snapshot is written, so a failed case ends without a picture for that
    // step.
    ASSERT_NO_FATAL_FAILURE(kase.check(window));
    // The case's and the step's names make up the file name, for example
    // "switch-SupportReplyWithItsFocus-dark-de.png".
    TestingSupport::writeSnapshot(window, std::string("switch-") + kase.name + "-" + name + ".png");
  }
  // An empty std::function tests as false, so the cases without a `finish` end here.
  if (kase.finish) kase.finish(window);
}

// A question or a chooser in its own event loop over a page while the scheme or the language
// changes: the page and the question stay until it is answered, the answer reaches the page that
// asked, and the page is built again after it.
TEST_F(PageSwitchTest, ASwitchWaitsForTheQuestionOverThePage) {
  // This test has no parameter although its fixture supports one, so GetParam must not be called
  // here.
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  struct Case {
    const char* name;
    // Selects how the page asks and how the question is answered: a chooser is rejected, a message
    // box has its button clicked.
    bool chooser;
    std::function<void()> change;
  };
  // All four run on the same window, and each changes away from what the one before left, so every
  // one of them calls for a rebuild.
  const Case cases[] = {
      {"question-dark", false, [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark); }},
      {"chooser-de", true,
       [&] { switchLanguage(window, AppLanguageStore::AppLanguage::german); }},
      {"chooser-light", true, [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::light); }},
      {"question-en", false,
       [&] { switchLanguage(window, AppLanguageStore::AppLanguage::english); }},
  };
  for (const Case& kase : cases) {
    SCOPED_TRACE(kase.name);
    // A QPointer, because the page is expected to be replaced at the end of the round and may be
    // destroyed by then.
    const QPointer<QWidget> page = window.tabHost()->currentWidget();
    ASSERT_NE(page, nullptr);
    QPointer<QDialog> asked;
    // Recorded in the callback and checked afterwards. A fatal assertion inside the callback would
    // leave it before the answer was given, and the question's loop would go on waiting.
    bool pageKept = false;
    bool askedKept = false;
    // Runs inside the question's own loop, once it shows: the switch, then the answer.
    QTimer::singleShot(0, &window, [&] {
      // Has to be scheduled before the question opens, because the calls below return only once it
      // has been answered.
      asked = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      kase.change();
      QApplication::processEvents();
      QApplication::processEvents();
      pageKept = page != nullptr && window.tabHost()->currentWidget() == page;
      askedKept = asked != nullptr && asked->isVisible();
      // Without a dialog there is nothing to answer; askedKept is then false and reports it below.
      if (asked == nullptr) return;
      if (auto* box = qobject_cast<QMessageBox*>(asked.data())) {
        // The box is given a single button, so the first one is "Go on".
        box->buttons().front()->click();
      } else {
        asked->reject();
      }
    });
    bool answered = false;
    if (kase.chooser) {
      // Rejecting the chooser yields no file, so the expected answer is an empty result, turned
      // into true by the negation.
      answered = !UI::chooseOpenFile(page, "Choose a model", "Models (*.stl)").has_value();
    } else {
      // The page is the box's parent, so destroying the page under the open question would destroy
      // the box too.
      auto* box = new QMessageBox(page);
      box->setText("Go on?");
      QPushButton* yes = box->addButton("Go on", QMessageBox::AcceptRole);
      answered = UI::askedYes(box, yes);
    }
    EXPECT_TRUE(pageKept) << "the page stays while the question is open";
    EXPECT_TRUE(askedKept) << "the question stays over it";
    EXPECT_TRUE(answered) << "the answer reaches the page that asked";
    EXPECT_NE(page, nullptr) << "the page is there when its handler goes on";
    // The switch that was held back goes through in these two rounds. They come after the check
    // above, which needs the moment right after the answer, when the handler that asked would go
    // on.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_NE(window.tabHost()->currentWidget(), page.data()) << "the page is built again after the answer";
  }
}

// The window as the program runs it, with the kit's look (whose focus guide sees every dialog).
class QuestionSwitchTest : public ::testing::Test, protected TestingSupport::WindowTestStores {
 protected:
  QuestionSwitchTest() : WindowTestStores("tessaria-question-switch") {}
  static void SetUpTestSuite() {
    application_ = TestingSupport::makeOffscreenApplication("tessaria_app_question_switch_tests");
    // Installed on the application, so it covers every window and dialog of this suite;
    // PageSwitchTest runs without it.
    UI::installKitLook(*application_);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  const TestingSupport::ScratchFolder library_{"question-switch-library"};
  static inline QApplication* application_ = nullptr;
};

// Goes by role and not by label, because the labels may change with the language. Returns the
// first match, or null if the box has no such button.
QAbstractButton* buttonOfRole(QMessageBox& box, QMessageBox::ButtonRole role) {
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == role) return button;
  }
  return nullptr;
}

// A window-modal question over a page (My Models' delete question, a model's confirmation on
// Discover) while the scheme or the language changes: the question stays over its page until it
// is answered, the answer reaches that page, and the pages are built again after it.
TEST_F(QuestionSwitchTest, AQuestionOverAPageHoldsTheSwitchUntilItIsAnswered) {
  saveModels(window_, library_, session_.currentUser()->userID);
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The inner lambda copies `language`, since the parameter is gone by the time a case runs it.
  // The window and the fixture are only referred to, as both outlast the cases.
  const auto toLanguage = [&](AppLanguageStore::AppLanguage language) {
    return [&window, this, language] { switchLanguage(window, language); };
  };
  // One round: `ask` opens the question, `change` runs while it shows, the button with the role
  // `answer` is clicked, then `answered` looks at the result. The rounds share one window and
  // library and build on each other: "delete-dark" declines and leaves two models, "delete-de"
  // agrees and leaves one, so their order matters.
  struct Case {
    const char* name;
    // Opens the question on the page shown and returns it.
    std::function<QMessageBox*()> ask;
    std::function<void()> change;
    QMessageBox::ButtonRole answer;
    // What the answer did, on the page built after it.
    std::function<void()> answered;
  };
  // Declared outside the cases because one lambda writes it and another reads it: the click stores
  // the error here while the detail still exists, and the round's last step reads it when that
  // detail has been replaced.
  std::optional<std::string> detailError;
  const Case cases[] = {
      {"delete-dark",
       [&]() -> QMessageBox* {
         showLibrary(window);
         MyModelsView* models = myModels(window);
         // The delete button is reached by its position: the click goes to the grid's viewport, at
         // the centre of the rectangle the grid gives for its first entry.
         QTest::mouseClick(models->grid()->viewport(), Qt::LeftButton, {},
                           models->grid()->deleteButtonRect(0).center());
         // Null if no message box is the active modal window; the loop's first assertion catches
         // that.
         return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
       },
       [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark); }, QMessageBox::RejectRole,
       [&] {
         // Polled, because the list is that of the page built after the answer and its records may
         // arrive later than the page.
         EXPECT_TRUE(waitFor([&] { return myModels(window) != nullptr && myModels(window)->grid()->records().size() == 2u; }))
             << "nothing is deleted";
       }},
      {"delete-de",
       [&]() -> QMessageBox* {
         showLibrary(window);
         MyModelsView* models = myModels(window);
         QTest::mouseClick(models->grid()->viewport(), Qt::LeftButton, {},
                           models->grid()->deleteButtonRect(0).center());
         return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
       },
       toLanguage(AppLanguageStore::AppLanguage::german), QMessageBox::DestructiveRole,
       [&] {
         // Two records less the deleted one leave one. Waiting for isDeleting to end as well keeps
         // the next round from starting in the middle of the deletion.
         ASSERT_TRUE(waitFor([&] { return myModels(window) != nullptr && !myModels(window)->isDeleting() &&
                                          myModels(window)->grid()->records().size() == 1u; }))
             << "the model is deleted";
       }},
      {"detail-light",
       [&]() -> QMessageBox* {
         window.router().setSelectedTab(AppTab::home);
         QApplication::processEvents();
         shownView<MarketplaceHomeView>(window)->openModel(sampleModel("m-1", "Tower"));
         MarketplaceDetailView* detail = discoverDetail(window);
         // Qt calls the slots of one signal in the order in which they were connected. The handler
         // below is added after this call, so it reads deleteError once any slot connected to the
         // click during the call has run.
         detail->requestDelete();
         // Someone else's model: the deletion asks for a reason, on the page that asked.
         QObject::connect(buttonOfRole(*detail->confirmation(), QMessageBox::DestructiveRole),
                          &QAbstractButton::clicked, detail,
                          [&detailError, detail] { detailError = detail->deleteError(); });
         return detail->confirmation();
       },
       [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::light); }, QMessageBox::DestructiveRole,
       [&] { EXPECT_TRUE(detailError.has_value()) << "the deletion was asked for on the detail"; }},
      {"moderation-en",
       [&]() -> QMessageBox* {
         window.router().setSelectedTab(AppTab::home);
         QApplication::processEvents();
         shownView<MarketplaceHomeView>(window)->openModel(sampleModel("m-2", "Spire"));
         MarketplaceDetailView* detail = discoverDetail(window);
         // Only opens the confirmation. The round answers it with the rejecting button, so the
         // action must not stay pending.
         detail->requestAdminModeration("release");
         return detail->confirmation();
       },
       toLanguage(AppLanguageStore::AppLanguage::english), QMessageBox::RejectRole,
       [&] {
         MarketplaceDetailView* detail = discoverDetail(window);
         ASSERT_NE(detail, nullptr) << "the model stays open";
         // The detail asked here was built after the answer, so this also shows that the declined
         // action was not carried over to it.
         EXPECT_FALSE(detail->pendingAdminModerationAction().has_value()) << "nothing waits for the answer";
       }},
  };
  for (const Case& kase : cases) {
    SCOPED_TRACE(kase.name);
    QPointer<QMessageBox> question = kase.ask();
    // `ask` returns a value and so cannot use fatal assertions itself; a question that failed to
    // open is caught here.
    ASSERT_NE(question, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(question->isVisible());
    const QPointer<QWidget> page = window.tabHost()->currentWidget();
    kase.change();
    QApplication::processEvents();
    // The window refreshed meanwhile for something else (a banner) builds no page anew either.
    window.router().showBanner("Saved.", AppRouter::BannerKind::success, 5);
    QApplication::processEvents();
    // Carries out pending deletions, so that a question or page already marked for deletion is
    // really gone and the checks below notice it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(question, nullptr) << "the question stays";
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), question.data()) << "clicks still reach the question";
    EXPECT_EQ(window.tabHost()->currentWidget(), page.data()) << "its page stays under it";
    // Looked up only now, on the box that lived through the switch, so the click also shows that
    // it can still be answered.
    QAbstractButton* answer = buttonOfRole(*question, kase.answer);
    ASSERT_NE(answer, nullptr);
    answer->click();
    QApplication::processEvents();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A null QPointer proves that the old page was destroyed, which says more than finding another
    // page on the tab. It relies on the deferred deletions having been run just above.
    EXPECT_EQ(page, nullptr) << "the page is built again after the answer";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing asks again";
    ASSERT_NO_FATAL_FAILURE(kase.answered());
  }
}

// Runs the TEST_P once for each entry of switchCases. The last argument replaces gtest's running
// numbers with the case's name, which gives names such as
// "Pages/PageSwitchTest.ASwitchKeepsWhatWasTypedAndSet/ConvertSizeAndLayering".
INSTANTIATE_TEST_SUITE_P(Pages, PageSwitchTest, ::testing::ValuesIn(switchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tessaria

namespace Tessaria {
namespace {

// Looks through the top-level widgets because the picker is a window and would not be found inside
// the page. Hidden ones are left out, since a closed picker may still exist until it is deleted.
QList<QDialog*> shownBlockPickers() {
  QList<QDialog*> pickers;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "convert.blockPicker" && widget->isVisible()) pickers.push_back(qobject_cast<QDialog*>(widget));
  }
  return pickers;
}

// The fine-tune panel's block picker, a window of the window's, over a switch: it goes with the
// page it was opened on, and the page built again opens its own, whose answer reaches it.
TEST_F(QuestionSwitchTest, ABlockPickerGoesWithItsPageAndOpensAgainOnTheNewOne) {
  MainWindow window(themeStore_, languageStore_, session_, conversions_, window_.services);
  window.resize(1440, 920);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  TestingSupport::ScratchFolder files("question-switch-picker");
  // The picker belongs to the fine-tune panel of the size step, so the road has to reach that step
  // first.
  ASSERT_NO_FATAL_FAILURE(openSizeStep(window, files));
  const std::pair<const char*, std::function<void()>> switches[] = {
      {"dark", [&] { themeStore_.setThemeMode(AppThemeStore::ThemeMode::dark); }},
      {"de",
       [&] { switchLanguage(window, AppLanguageStore::AppLanguage::german); }},
  };
  for (const auto& [name, change] : switches) {
    SCOPED_TRACE(name);
    auto* step = convertPage<Convert::SizeStepView>(window);
    ASSERT_NE(step, nullptr);
    // An open panel stays open over a switch, so the click is needed only while it is closed, as
    // on the first pass.
    if (!step->isFineTuneOpen()) QTest::mouseClick(step->fineTuneTab(), Qt::LeftButton);
    // Asks the panel for the picker directly, so the test need not find the control that a user
    // would click.
    step->fineTunePanel()->openPicker({Convert::FineTunePickerRoute::Kind::roof, ""});
    QApplication::processEvents();
    // Asserted before front() is called, which must not be done on an empty list.
    ASSERT_EQ(shownBlockPickers().size(), 1);
    const QPointer<QDialog> before = shownBlockPickers().front();
    change();
    ASSERT_TRUE(waitFor([&] {
      // Run inside the condition, because `before` turns null only when the deferred deletion of
      // the old dialog is carried out.
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      // Both halves are needed: the count alone would already be met by the old picker before it
      // goes.
      return before == nullptr && shownBlockPickers().size() == 1;
    })) << "one picker, the new page's";
    // Fetched again, since `step` pointed to the page that the switch replaced.
    auto* rebuilt = convertPage<Convert::SizeStepView>(window);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_TRUE(rebuilt->fineTunePanel()->model().pickerRoute().has_value());
    // Closing the picker should clear the route in the panel that opened it. Were the dialog still
    // tied to the page before, the new panel's route would stay set and the last check would fail.
    shownBlockPickers().front()->reject();
    QApplication::processEvents();
    EXPECT_FALSE(rebuilt->fineTunePanel()->model().pickerRoute().has_value()) << "the answer reached the new page";
  }
}

}  // namespace
}  // namespace Tessaria
