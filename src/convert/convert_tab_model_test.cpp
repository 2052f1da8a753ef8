// The Convert tab's intake beneath its view: a model file becomes a selection and its page one
// turn later, archives are unpacked off the UI thread and picked by preference, structure files
// go to the library, and results that arrive after the user left the tab change nothing.
#include "convert/convert_tab_model.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "convert/convert_test_support.hpp"
#include "core/ascii.hpp"
#include "support/scratch_folder.hpp"
#include "support/test_runner.hpp"

namespace Tessaria {
namespace {

using namespace Convert;

using Testing::StandInLibrary;
using Testing::zipOf;
using TestingSupport::PostQueue;
using TestingSupport::ScratchFolder;

class ConvertTab : public ::testing::Test {
 protected:
  ConvertTabModel& model() {
    if (!model_) {
      model_ = std::make_unique<ConvertTabModel>(ConvertTabEnvironment{
          .library = &library,
          .isConvertTabSelected = [this] { return onConvertTab; },
          .openMyModelsDetail = [this](const std::string& id) { opened.push_back(id); },
          .uiThread = ui.post(),
          .runner = &TestingSupport::testTaskRunner(),
          .temporaryBase = temporary.path(),
          .languageCode = [this] { return language; },
      });
    }
    return *model_;
  }
  void drainUntilIdle() {
    ASSERT_TRUE(ui.runUntil([this] { return !model().isImportingStructure(); }));
    ui.runFor(std::chrono::milliseconds(20));
  }

  PostQueue ui;
  StandInLibrary library{ui};
  ScratchFolder files{"convert-files"};
  ScratchFolder temporary{"convert-temp"};
  bool onConvertTab = true;
  std::string language = "en";
  std::vector<std::string> opened;
  std::unique_ptr<ConvertTabModel> model_;
};

TEST_F(ConvertTab, AModelFileBecomesASelectionAndItsPageFollowsOneTurnLater) {
  struct Case {
    std::string_view name;
    SetupPage page;
    UploadKind kind;
    std::string_view content = "solid x\n";
  };
  for (const Case& c : {Case{"Model.STL", SetupPage::stl, UploadKind::singleFile},
                        Case{"Ship.3mf", SetupPage::scene, UploadKind::singleFile},
                        Case{"Lamp.obj", SetupPage::obj, UploadKind::singleFile, "v 0 0 0\n"},
                        Case{"notes.txt", SetupPage::none, UploadKind::unsupported}}) {
    const auto file = files.write(c.name, std::string(c.content));
    model().handleFile(file);
    ASSERT_TRUE(model().selection()) << c.name;
    EXPECT_EQ(model().selection()->filename, c.name);
    EXPECT_EQ(model().selection()->ext, lowerExtension(file));
    EXPECT_EQ(model().selection()->kind, c.kind);
    EXPECT_EQ(model().selection()->fileSizeBytes, 8);
    EXPECT_FALSE(model().selection()->extractedFromArchive);
    ui.runFor(std::chrono::milliseconds(5));
    EXPECT_EQ(model().shownPage(), c.page) << c.name;
  }
  // Back from the page, the panel's continue action pushes it again as a new page.
  model().closeSetupPage();
  model().handleFile(files.write("Lamp.obj", "v 0 0 0\n"));
  ui.runFor(std::chrono::milliseconds(5));
  const auto generation = model().pageGeneration();
  model().closeSetupPage();
  EXPECT_EQ(model().shownPage(), SetupPage::none);
  model().continueToSetup();
  EXPECT_EQ(model().shownPage(), SetupPage::obj);
  EXPECT_GT(model().pageGeneration(), generation);
}

// A model file that cannot be read at all is refused at the intake with the banner, as an
// unreadable archive is: an empty file, and an OBJ that is text or binary of another kind or holds
// no vertex. An OBJ whose statements start past a long comment, or past the part read, passes.
TEST_F(ConvertTab, AnEmptyOrForeignModelFileIsRefusedWithTheBanner) {
  const std::string noGeometry = "The OBJ contains no readable geometry.";
  const std::string longComment = "# exported\n" + std::string(300'000, '#') + "\nv 0 0 0\n";
  const std::string openingThenText =
      "o part\n" + std::string(modelFileProbeBytes, 'x') + "\nf 1 2 3\n";
  struct Case {
    std::string name;
    std::string content;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"empty.obj", "", "This file is empty."},
      {"empty.stl", "", "This file is empty."},
      {"notes.obj", "Meeting notes\nbring the plans\n", noGeometry},
      {"picture.obj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), noGeometry},
      {"comments.obj", "# nothing but a comment\n\n", noGeometry},
      {"groups.obj", "g a\no b\nusemtl stone\n", noGeometry},
      {"quad.obj", "# quad\r\nv 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nf 1 2 3\r\n", std::nullopt},
      {"commented.obj", longComment, std::nullopt},
      {"long.obj", openingThenText, std::nullopt},
      {"text.stl", "Meeting notes\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model().handleFile(files.write(c.name, c.content));
    EXPECT_EQ(model().errorText(), c.refusal);
    EXPECT_EQ(model().selection().has_value(), !c.refusal);
    ui.runFor(std::chrono::milliseconds(5));
    EXPECT_EQ(model().shownPage() != SetupPage::none, !c.refusal);
    model().closeSetupPage();
  }
  // Taken from an archive, the same file is refused the same way.
  model().handleFile(files.write("notes.zip", zipOf({{"notes.obj", "Meeting notes\n"}})));
  drainUntilIdle();
  EXPECT_EQ(model().errorText(), noGeometry);
  EXPECT_FALSE(model().selection());
  language = "de";
  model().handleFile(files.write("leer.obj", ""));
  EXPECT_EQ(model().errorText(), "Diese Datei ist leer.");
}

TEST_F(ConvertTab, AFileOverTheLimitIsRefusedWithTheLimitInTheLanguage) {
  const auto exact = files.path() / "exact.stl";
  const auto over = files.path() / "over.stl";
  std::ofstream(exact).close();
  std::ofstream(over).close();
  // Sparse files: the size is what counts, nothing is read.
  std::filesystem::resize_file(exact, 524'288'000);
  std::filesystem::resize_file(over, 524'288'001);
  model().handleFile(exact);
  ASSERT_TRUE(model().selection());
  EXPECT_EQ(model().selection()->fileSizeBytes, 524'288'000);
  language = "de";
  model().handleFile(over);
  EXPECT_FALSE(model().selection());
  EXPECT_EQ(model().errorText(),
            "Diese Datei ist zu groß. Wähle eine Datei mit höchstens 524,3 MB.");
  // The next file clears the banner; a missing file has no size and skips the check.
  model().handleFile(files.path() / "gone.glb");
  EXPECT_FALSE(model().errorText());
  ASSERT_TRUE(model().selection());
  EXPECT_EQ(model().selection()->fileSizeBytes, std::nullopt);
}

TEST_F(ConvertTab, AnArchiveIsUnpackedAndItsPreferredModelShownUnderTheArchivesName) {
  const std::string house = zipOf({{"a/scene.gltf", "{}"}, {"b/model.obj", "v 0 0 0\n"}});
  const auto archive = files.write("house.zip", house);
  model().handleFile(archive);
  EXPECT_TRUE(model().isImportingStructure());
  // A second file while the archive is unpacked is ignored.
  model().handleFile(files.write("other.stl", "x"));
  drainUntilIdle();
  ASSERT_TRUE(model().selection());
  const UploadSelection& selection = *model().selection();
  EXPECT_EQ(selection.filename, "house.obj");
  EXPECT_EQ(selection.url.filename(), "model.obj");
  EXPECT_TRUE(selection.extractedFromArchive);
  EXPECT_EQ(selection.fileSizeBytes, static_cast<std::int64_t>(house.size()));
  EXPECT_EQ(model().shownPage(), SetupPage::obj);
  EXPECT_TRUE(std::filesystem::exists(selection.url));

  // Equal preference: the name that sorts first ignoring case. The unpacked files of the first
  // archive go once another file is chosen, unless a page still holds them.
  const auto held = model().selectionFiles();
  const std::filesystem::path first = selection.url;
  model().handleFile(
      files.write("pair.zip", zipOf({{"B.obj", "v 0 0 0\n"}, {"a.obj", "v 1 1 1\n"}})));
  drainUntilIdle();
  ASSERT_TRUE(model().selection());
  EXPECT_EQ(model().selection()->url.filename(), "a.obj");
  EXPECT_EQ(model().selection()->filename, "pair.obj");
  EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(ConvertTab, ArchivesWithoutAModelOrOverALimitShowTheirOwnMessage) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::string_view message;
  };
  const std::string zipError =
      "Could not read the archive. Please check whether it contains a supported model or "
      "Minecraft structure.";
  const std::string valid = zipOf({{"model.obj", "v 0 0 0\n"}});
  std::vector<Case> cases{
      {"notes.zip", zipOf({{"readme.txt", "hello"}}), zipError},
      {"nested.zip", zipOf({{"inner.zip", "not an archive"}}), zipError},
      {"truncated.zip", valid.substr(0, valid.size() / 2), zipError},
      {"garbage.rar", "Rar!\x1a\x07\x01\x00garbage", zipError},
      {"many.zip",
       [] {
         std::vector<ModelExportService::ArchiveEntry> entries;
         for (int i = 0; i < 4'100; ++i) entries.push_back({std::string("f").append(std::to_string(i)).append(".txt"), ""});
         entries.push_back({"model.obj", "v 0 0 0\n"});
         return zipOf(entries);
       }(),
       "This archive is too large to import: up to 500 MiB compressed, 128 MiB per extracted "
       "file, 512 MiB in total and 4,096 entries including nested archives."}};
  for (const Case& c : cases) {
    model().handleFile(files.write(c.name, c.bytes));
    drainUntilIdle();
    EXPECT_FALSE(model().selection()) << c.name;
    EXPECT_EQ(model().errorText(), c.message) << c.name;
  }
  // An archive that holds a model and a link says that links are not imported, in the user's
  // language (made by bsdtar, which stores the link as a link).
  const std::filesystem::path in = files.path() / "linked";
  std::filesystem::create_directories(in);
  files.write("linked/model.obj", "v 0 0 0\n");
  std::filesystem::create_symlink("/etc/passwd", in / "passwd.obj");
  const std::filesystem::path linked = files.path() / "linked.zip";
  const std::string command = "cd '" + in.string() + "' && bsdtar --format zip -cf '" + linked.string() +
                              "' model.obj passwd.obj 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "bsdtar (libarchive-tools) makes the archive";
  for (const auto& [code, message] : std::vector<std::pair<std::string, std::string>>{
           {"en", "This archive contains a link, and links are not imported. Pack the model files themselves and "
                  "try again."},
           {"de", "Dieses Archiv enthält einen Link, und Links werden nicht importiert. Packe die Modelldateien "
                  "selbst ein und versuche es erneut."}}) {
    language = code;
    model().handleFile(linked);
    drainUntilIdle();
    EXPECT_FALSE(model().selection());
    EXPECT_EQ(model().errorText(), message);
  }
  // Nothing of a failed archive stays behind.
  for (const auto& entry : std::filesystem::directory_iterator(temporary.path())) {
    ADD_FAILURE() << "left behind: " << entry.path();
  }
}

TEST_F(ConvertTab, AnArchiveFinishedAfterTheUserLeftTheTabIsDropped) {
  model().handleFile(files.write("house.zip", zipOf({{"model.obj", "v 0 0 0\n"}})));
  onConvertTab = false;
  drainUntilIdle();
  EXPECT_FALSE(model().selection());
  EXPECT_FALSE(model().errorText());
  EXPECT_EQ(model().shownPage(), SetupPage::none);
  // A model that is gone takes nothing: its unpacking stops and its result is not delivered.
  onConvertTab = true;
  model().handleFile(files.write("late.zip", zipOf({{"model.obj", "v 0 0 0\n"}})));
  model_.reset();
  ui.runFor(std::chrono::milliseconds(200));
}

TEST_F(ConvertTab, StructureFilesGoStraightToTheLibrary) {
  // No changes: the user lands on the saved model.
  model().handleFile(files.write("untitled.mcstructure", "x"));
  EXPECT_TRUE(model().isImportingStructure());
  EXPECT_FALSE(model().selection());
  drainUntilIdle();
  EXPECT_EQ(opened, std::vector<std::string>{"structure-1"});
  EXPECT_FALSE(model().importChanges());

  // Changes: the report first, and its button opens the model.
  library.nextArchive = StructureImport{{"structure-2", "Tower"}, {{"b", 2}, {"a", 1}}};
  model().handleFile(files.write("tower.nbt", "x"));
  drainUntilIdle();
  EXPECT_EQ(model().importChanges(), "Saved in My Models: Tower\n1 × a\n2 × b");
  model().closeChangeReport(true);
  EXPECT_EQ(opened.back(), "structure-2");
  EXPECT_FALSE(model().importChanges());

  // A structure inside an archive goes the same way.
  model().handleFile(files.write("pack.zip", zipOf({{"castle.vox", "VOX "}})));
  drainUntilIdle();
  ASSERT_EQ(library.archives.size(), 3U);
  EXPECT_EQ(library.archives.back().filename(), "castle.vox");
  // Dismissed without its button, the report opens nothing.
  EXPECT_TRUE(model().importChanges());
  model().closeChangeReport(false);
  EXPECT_EQ(opened.size(), 2U);

  // Failures show the library's own text; a cancellation shows nothing.
  library.nextArchive = std::make_exception_ptr(Error("error.file.read", {std::string("/x")}));
  model().handleFile(files.write("bad.vox", "x"));
  drainUntilIdle();
  EXPECT_EQ(model().errorText(), "The file \"/x\" could not be read.");
  library.nextArchive = std::make_exception_ptr(CancellationError());
  model().handleFile(files.write("bad.vox", "x"));
  drainUntilIdle();
  EXPECT_FALSE(model().errorText());

  // Saved after the user left the tab: the model stays saved, nothing is shown or opened.
  library.nextArchive = StructureImport{{"structure-3", "Late"}, {{"a", 1}}};
  model().handleFile(files.write("late.nbt", "x"));
  onConvertTab = false;
  drainUntilIdle();
  EXPECT_FALSE(model().importChanges());
  EXPECT_EQ(opened.back(), "structure-2");
}

TEST_F(ConvertTab, DropsAndTheChooserReportTheirFailures) {
  model().handleDropWithoutFile();
  EXPECT_EQ(model().errorText(), "Drop not supported. No file URL was found.");
  model().chooseFile();
  EXPECT_FALSE(model().errorText());
  model().handleDropReadFailure();
  EXPECT_EQ(model().errorText(), "Could not read the dropped file.");
  model().handleChooserFailure();
  EXPECT_EQ(model().errorText(), "The selected file could not be opened.");
  model().handleChosenFile(std::nullopt);
  EXPECT_TRUE(model().errorText());
}

}  // namespace
}  // namespace Tessaria
