// The intake's rules as tables: display names, generated names, the size limit and its message,
// the classes and routes of extensions, and the change report of a structure import.
#include "convert/upload_rules.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using namespace Convert;

// Covers trimming, the last path component and the added extension. White space alone gives an
// empty name, without even the extension.
TEST(UploadRules, DisplayNamesKeepTheFilesOwnNameAndFillInMissingExtensions) {
  struct Case {
    std::string_view name, extension, expected;
  };
  for (const Case& c :
       {Case{"  Castle.glb \n", "glb", "Castle.glb"}, Case{"folder/sub/Tower", "obj", "Tower.obj"},
        Case{"folder/sub/", "", "sub"}, Case{"Model", "", "Model"}, Case{" \t\n", "obj", ""},
        Case{"house.OBJ", "zip", "house.OBJ"}}) {
    EXPECT_EQ(normalizedFilename(c.name, c.extension), c.expected) << c.name;
  }
  // The file's own extension is found in its name, so nothing is added and its capitals stay.
  EXPECT_EQ(displayFilename("/models/Dragon Head.STL"), "Dragon Head.STL");
}

// The hex cases sit on both sides of the bound: 16 digits count as generated, 15 do not.
TEST(UploadRules, NamesThatToolsMakeUpCountAsGenerated) {
  struct Case {
    std::string_view name;
    bool generated;
  };
  // The prefix test looks at the start of the name and not at whole words, so "Temple" counts as
  // generated because of its "temp". For ".zip" the stem is ".zip" itself, as a leading dot starts
  // no extension; it is therefore not empty and not generated.
  for (const Case& c :
       {Case{"tmp81.obj", true}, Case{"TEMP_export.glb", true}, Case{"Temple.obj", true},
        Case{"untitled.mcstructure", true}, Case{"Untitled 2.zip", true},
        Case{"0123456789abcdef.zip", true}, Case{"0123456789abcde.zip", false},
        Case{"deadbeef-cafe-babe-0000.zip", true},
        Case{"3f2b8c1e-9a4d-4c7b-8e2f-1a2b3c4d5e6f.zip", true},
        Case{"3F2B8C1E-9A4D-4C7B-8E2F-1A2B3C4D5E6F.zip", true}, Case{"cafe-babe.obj", false},
        Case{".zip", false}, Case{"", true}, Case{"house.zip", false},
        Case{"my-model.zip", false}}) {
    EXPECT_EQ(isGeneratedFilename(c.name), c.generated) << c.name;
  }
}

// Each row pairs an archive with a file unpacked from it. The folders on the way to the unpacked
// file never show up in the result.
TEST(UploadRules, AnUnpackedModelShowsTheArchivesNameUnlessThatLooksGenerated) {
  struct Case {
    std::string_view archive, extracted, expected;
  };
  // A README has no extension, so the archive's base name "house" stands alone, without a trailing
  // dot.
  for (const Case& c :
       {Case{"/in/house.zip", "/tmp/TessariaZIP-x/b/model.obj", "house.obj"},
        Case{"/in/house.zip", "/tmp/TessariaZIP-x/Scene.GLTF", "house.gltf"},
        Case{"/in/3f2b8c1e-9a4d-4c7b-8e2f-1a2b3c4d5e6f.zip", "/tmp/x/castle.obj", "castle.obj"},
        Case{"/in/untitled.rar", "/tmp/x/Ship.FBX", "Ship.FBX"},
        Case{"/in/house.zip", "/tmp/x/README", "house"}}) {
    EXPECT_EQ(archivedModelDisplayName(c.archive, c.extracted), c.expected) << c.archive;
  }
}

// Both thresholds are checked at the exact value and one byte above it, so a change from > to >=
// fails here.
TEST(UploadRules, TheSizeLimitAcceptsItsOwnValueAndNamesTheLimitNotTheFile) {
  EXPECT_EQ(fileSizeRefusal(524'288'000, "en"), std::nullopt);
  EXPECT_EQ(fileSizeRefusal(std::nullopt, "en"), std::nullopt);
  // The limit is shown in decimal megabytes: 524288000 bytes are 524.288 million, rounded to
  // 524.3.
  EXPECT_EQ(fileSizeRefusal(524'288'001, "en"),
            "This file is too large. Choose a file of 524.3 MB or less.");
  // A file of nine billion bytes still gets the text with the limit, here with the German decimal
  // comma.
  EXPECT_EQ(fileSizeRefusal(9'000'000'000, "de"),
            "Diese Datei ist zu groß. Wähle eine Datei mit höchstens 524,3 MB.");
  EXPECT_FALSE(isLargeFile(104'857'600));
  EXPECT_TRUE(isLargeFile(104'857'601));
  // An unknown size gives no warning, just as it gives no refusal above.
  EXPECT_FALSE(isLargeFile(std::nullopt));
}

// Follows each extension through the whole chain, from kind to panel, page and icon, so a list
// that is changed in one place only is noticed.
TEST(UploadRules, ExtensionsRouteToTheirPanelAndPage) {
  struct Case {
    std::string_view ext;
    UploadKind kind;
    ResultPanel panel;
    SetupPage page;
    std::string_view icon;
  };
  using K = UploadKind;
  using P = ResultPanel;
  using S = SetupPage;
  // "OBJ" is unsupported while "RAR" is a bundle: model extensions are compared exactly, archive
  // extensions are lower-cased first.
  for (const Case& c : {Case{"3mf", K::singleFile, P::scene, S::scene, "cube.transparent"},
                        Case{"ply", K::singleFile, P::scene, S::scene, "cube.transparent"},
                        Case{"blend", K::singleFile, P::scene, S::scene, "cube.transparent"},
                        Case{"fmx", K::singleFile, P::scene, S::scene, "cube.transparent"},
                        Case{"obj", K::singleFile, P::obj, S::obj, "shippingbox"},
                        Case{"stl", K::singleFile, P::stl, S::stl, "cube"},
                        Case{"txt", K::unsupported, P::unsupported, S::none, ""},
                        Case{"", K::unsupported, P::unsupported, S::none, ""},
                        Case{"OBJ", K::unsupported, P::unsupported, S::none, ""},
                        Case{"zip", K::bundle, P::bundle, S::none, ""},
                        Case{"RAR", K::bundle, P::bundle, S::none, ""}}) {
    // The path and name are the same in each row, because the route depends on the extension and
    // the kind alone.
    const UploadSelection selection{.url = "/m/x",
                                    .filename = "x",
                                    .ext = std::string(c.ext),
                                    .extractedFromArchive = false,
                                    .kind = uploadKindForExtension(c.ext),
                                    .fileSizeBytes = std::nullopt};
    EXPECT_EQ(selection.kind, c.kind) << c.ext;
    EXPECT_EQ(resultPanelFor(selection), c.panel) << c.ext;
    EXPECT_EQ(setupPageFor(selection), c.page) << c.ext;
    EXPECT_EQ(resultPanelIcon(resultPanelFor(selection)), c.icon) << c.ext;
  }
  EXPECT_EQ(resultPanelFor(std::nullopt), ResultPanel::emptyState);
  // A selection of a kind no extension gets still has its panel, and pushes nothing.
  const UploadSelection cad{.url = "/m/part.step",
                            .filename = "part.step",
                            .ext = "step",
                            .extractedFromArchive = false,
                            .kind = UploadKind::cad,
                            .fileSizeBytes = std::nullopt};
  // The kind is set by hand, as uploadKindForExtension would return unsupported for "step".
  EXPECT_EQ(resultPanelFor(cad), ResultPanel::cad);
  EXPECT_EQ(setupPageFor(cad), SetupPage::none);
  // The chips end with the structure formats in capitals.
  EXPECT_EQ(supportedFormatChips().front(), "GLB");
  // Index 16 is the last of the 17 fixed labels; the three structure formats fill 17 to 19.
  EXPECT_EQ(supportedFormatChips()[16], "RAR");
  EXPECT_EQ(supportedFormatChips().back(), "VOX");
}

// The keys are given out of order on purpose of the check: the map sorts them, and the counts play
// no part in it.
TEST(UploadRules, TheChangeReportListsChangesInCodePointOrderAfterTheSavedLine) {
  const std::map<std::string, std::int64_t> changes{
      {"stone_bricks → stone", 2}, {"Banner patterns", 10}, {"chest data", 1}, {"Éclair", 3},
      {"minecraft:chest → transfer.appearance", 4}};
  // Capitals come before small letters, so "Banner" leads, and "Éclair" comes last because its
  // first byte lies beyond ASCII.
  EXPECT_EQ(structureImportReport("Tower", changes, "en"),
            "Saved in My Models: Tower\n10 × Banner patterns\n1 × chest data\n"
            "4 × minecraft:chest → appearance\n2 × stone_bricks → stone\n3 × Éclair");
  // The key's last word is translated with the report, while the block's identifier stays as it
  // is.
  EXPECT_EQ(structureImportReport("Turm", {{"minecraft:chest → transfer.appearance", 1}}, "de"),
            "In Meine Modelle gespeichert: Turm\n1 × minecraft:chest → Darstellung");
  // Without changes the report is the saved line alone, with no line feed after it.
  EXPECT_EQ(structureImportReport("Turm", {}, "de"), "In Meine Modelle gespeichert: Turm");
}

// Checks the label and the word for a missing extension in both languages. The "ß" row needs
// Unicode upper-casing, which turns one letter into two.
TEST(UploadRules, UnsupportedPanelTypeText) {
  struct Case {
    std::string_view ext, language, text;
  };
  for (const Case& c : {Case{"step", "en", "Type: STEP"}, Case{"step", "de", "Typ: STEP"},
                        Case{"", "en", "Type: Unknown"}, Case{"", "de", "Typ: Unbekannt"},
                        Case{"ß3d", "en", "Type: SS3D"}}) {
    EXPECT_EQ(unsupportedTypeText(c.ext, c.language), c.text) << c.ext << " " << c.language;
  }
}

}  // namespace
}  // namespace Tessaria
