/*
 * Builds small OBJ bundles in scratch folders, stages them, and compares the staged files with the
 * exact text expected. The fixture gives each test one folder for the model and another for the
 * staging output, so what is left in the second shows whether a bundle cleaned up after itself.
 * Names that differ from run to run are masked or read back out of the staged OBJ before the
 * comparison. The helper tests at the end check the line and path rules directly, without staging
 * anything.
 */
#include "importers/mesh/obj_staging.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <stop_token>

#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/obj_assembly.hpp"
#include "platform/cancellation.hpp"
#include "platform/image.hpp"

namespace Tessaria {
namespace {

using namespace OBJLoader;

using TestingSupport::readFile;
using TestingSupport::ScratchFolder;
namespace fs = std::filesystem;

// The single opaque pixel makes the average colour of the image equal to the pixel itself, which
// the colour check on the loaded primitive relies on.
std::string png() {
  Image image{1, 1, {10, 20, 30, 255}};
  return encodePNG(image);
}

// The text with every UUID replaced by "<uuid>".
std::string withoutUUIDs(const std::string& text) {
  // Only upper-case hexadecimal digits match, so an identifier written in lower case would stay in
  // the text and fail the comparison.
  static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  return std::regex_replace(text, uuid, "<uuid>");
}

// Counts by name prefix; a result of 0 after an error or after a bundle's end means that its
// folder was removed.
std::size_t stagingFolders(const fs::path& temporary) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(temporary)) {
    if (entry.path().filename().string().starts_with("TessariaOBJ-")) ++count;
  }
  return count;
}

class OBJStagingTest : public ::testing::Test {
 protected:
  ScratchFolder model;
  ScratchFolder temporary;
};

// The final line feed of a file ends one more, empty logical line, which the staged copies keep.
TEST_F(OBJStagingTest, RewritesLibrariesAndTextures) {
  model.write("textures/wood.png", png());
  // The Kd before the first newmtl and the unused block must vanish, while both blocks named wood
  // stay in order. wood.png is written without its folder and must be found in textures, with the
  // -s option kept in front of it.
  model.write("lib.mtl",
              "# header\nKd 1 1 1\n"
              "newmtl unused\nKd 0 0 0\n"
              "newmtl wood\nKd 1 1 1\nmap_Kd -s 1 1 1 wood.png # grain\nbump x.dds\n"
              "newmtl wood\nNs 10\n");
  // Two mtllib statements naming lib.mtl twice must become one statement at the top of the staged
  // OBJ, and missing.mtl must leave no trace there.
  const fs::path obj = model.write("chair.obj",
                                   "# chair\nmtllib lib.mtl\nmtllib lib.mtl missing.mtl\n"
                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wood\nf 1 2 3\n");
  const StagedBundle bundle = StagedBundle::stage(obj, temporary.path());
  EXPECT_EQ(bundle.url(), bundle.directory() / "chair.obj");
  const std::string stagedOBJ = readFile(bundle.url());
  EXPECT_EQ(stagedOBJ,
            "mtllib \"lib.mtl\"\n# chair\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl wood\nf 1 2 3\n\n");
  EXPECT_EQ(bundle.fileSize(), static_cast<std::int64_t>(stagedOBJ.size()));
  EXPECT_EQ(withoutUUIDs(readFile(bundle.directory() / "lib.mtl")),
            "newmtl wood\nKd 1 1 1\nmap_Kd -s 1 1 1 \"textures/wood.png\"\nbump .missing/<uuid>\n"
            "newmtl wood\nNs 10\n\n");
  EXPECT_EQ(readFile(bundle.directory() / "textures" / "wood.png"), png());
  // The mask drops the file type, leaving the permission bits to compare with owner-only access.
  EXPECT_EQ(fs::status(bundle.directory()).permissions() & fs::perms::all, fs::perms::owner_all);

  // The staged copy reads on its own: the face without texture coordinates takes the staged
  // image's average colour.
  const std::vector<GLBLoader::PrimitiveSoup> primitives = loadPrimitives(bundle.url());
  ASSERT_EQ(primitives.size(), 1u);
  // Index 2 is the blue component, 30 in the PNG, so the expected value is 30 / 255, about 0.118.
  EXPECT_NEAR(primitives[0].baseColor[2], 30 / 255.0f, 1e-6f);
}

TEST_F(OBJStagingTest, FallbackLibraries) {
  struct Case {
    const char* name;
    std::string obj;
    std::string mtl;
    std::string fallback;
  };
  // With two blanks, the second one belongs to the name, so " red" does not match the defined
  // "red" and needs a fallback. Only the first case expects an image: the material has no name of
  // its own there, and m.png shares its name with m.obj.
  const std::vector<Case> cases = {
      {"no usemtl, no mtllib, one image of the model", "v 0 0 0\nf 1 1 1\n", "",
       "newmtl __default__\nmap_Kd \"../textures/m.png\"\n"},
      {"two blanks before the name", "mtllib lib.mtl\nusemtl  red\nf 1 1 1\n",
       "newmtl red\nKd 1 0 0\n", "newmtl  red\n"},
      {"only unused materials defined", "mtllib lib.mtl\nusemtl a\nf 1 1 1\n", "newmtl b\n",
       "newmtl a\n"},
  };
  model.write("textures/m.png", png());
  for (const Case& c : cases) {
    model.write("lib.mtl", c.mtl);
    const StagedBundle bundle = StagedBundle::stage(model.write("m.obj", c.obj), temporary.path());
    const std::string staged = readFile(bundle.url());
    const std::size_t quote = staged.find("\"");
    ASSERT_TRUE(staged.starts_with("mtllib \".dependencies-")) << c.name << staged;
    // The folder's suffix is not known beforehand, so the path is taken from between the two
    // quotes of the first line. The image path in the fallback starts with "../" because the
    // library lies one folder below the bundle's top.
    const fs::path fallback =
        bundle.directory() / staged.substr(quote + 1, staged.find('"', quote + 1) - quote - 1);
    EXPECT_EQ(fallback.filename(), "fallback.mtl");
    EXPECT_EQ(readFile(fallback), c.fallback) << c.name;
  }
}

// Without faces no material is in use, so the mtllib statement disappears altogether. With faces,
// one defined material is enough to prevent a fallback: b is defined nowhere, yet lib.mtl remains
// the only library.
TEST_F(OBJStagingTest, NoFacesNoLibrariesAndSomeDefined) {
  model.write("lib.mtl", "newmtl a\nKd 1 0 0\n");
  const StagedBundle empty =
      StagedBundle::stage(model.write("e.obj", "mtllib lib.mtl\nv 0 0 0\n"), temporary.path());
  EXPECT_EQ(readFile(empty.url()), "v 0 0 0\n\n");
  const StagedBundle some = StagedBundle::stage(
      model.write("s.obj", "mtllib lib.mtl\nusemtl a\nf 1 1 1\nusemtl b\nf 1 1 1\n"),
      temporary.path());
  EXPECT_TRUE(readFile(some.url()).starts_with("mtllib \"lib.mtl\"\nusemtl a"));
}

TEST_F(OBJStagingTest, ModelFolderWidensTheRoot) {
  model.write("m/materials/chair.mtl", "newmtl c\nmap_Kd ..\\textures\\Chair.png\n");
  model.write("m/textures/Chair.png", png());
  const fs::path obj =
      model.write("m/source/chair.obj", "mtllib ../materials/chair.mtl\nusemtl c\nf 1 1 1\n");
  const StagedBundle bundle = StagedBundle::stage(obj, temporary.path());
  EXPECT_EQ(bundle.url(), bundle.directory() / "source" / "chair.obj");
  // The 36 characters are the 31 of the mtllib statement, its line feed and "usem", which shows
  // that nothing was put between the library and the first usemtl.
  EXPECT_EQ(readFile(bundle.url()).substr(0, 36), "mtllib \"../materials/chair.mtl\"\nusem");
  EXPECT_EQ(readFile(bundle.directory() / "materials" / "chair.mtl"),
            "newmtl c\nmap_Kd \"../textures/Chair.png\"\n\n");
}

TEST_F(OBJStagingTest, NothingOutsideTheRootIsRead) {
  const ScratchFolder outside;
  outside.write("secret.png", png());
  // The link itself lies inside the model folder and only its target is outside, so a check of the
  // written path alone would let it through. The other two references try an absolute path and a
  // climb with "..".
  fs::create_symlink(outside.path() / "secret.png", model.path() / "link.png");
  model.write("lib.mtl", "newmtl m\nmap_Kd link.png\nmap_Ka " +
                             (outside.path() / "secret.png").string() +
                             "\nmap_Ks ../../secret.png\n");
  const StagedBundle bundle = StagedBundle::stage(
      model.write("x.obj", "mtllib lib.mtl\nmtllib " + (outside.path() / "a.mtl").string() +
                               "\nusemtl m\nf 1 1 1\n"),
      temporary.path());
  EXPECT_EQ(withoutUUIDs(readFile(bundle.directory() / "lib.mtl")),
            "newmtl m\nmap_Kd .missing/<uuid>\nmap_Ka .missing/<uuid>\nmap_Ks .missing/<uuid>\n\n");
  EXPECT_FALSE(fs::exists(bundle.directory() / "secret.png"));
}

TEST_F(OBJStagingTest, LimitsCancellationAndRelease) {
  const fs::path big = model.path() / "big.obj";
  { std::ofstream touch(big); }
  // Setting the length gives a file one byte over the limit without writing 128 MiB of data.
  ASSERT_EQ(::truncate(big.c_str(), StagedBundle::maxOBJBytes + 1), 0);
  EXPECT_THROW(StagedBundle::stage(big, temporary.path()), GLTFPackageResources::ResourceLimit);
  EXPECT_EQ(stagingFolders(temporary.path()), 0u);

  std::string many;
  // The "<=" makes 4097 different names, one more than allowed, and each is used by a face so that
  // it counts.
  for (std::size_t i = 0; i <= StagedBundle::maxUsedMaterials; ++i) {
    many += "usemtl m" + std::to_string(i) + "\nf 1 1 1\n";
  }
  EXPECT_THROW(StagedBundle::stage(model.write("many.obj", many), temporary.path()),
               GLTFPackageResources::ResourceLimit);
  EXPECT_EQ(stagingFolders(temporary.path()), 0u);

  const fs::path obj = model.write("ok.obj", "v 0 0 0\n");
  {
    // The stop is requested before staging begins, and the inner block ends the scope so that the
    // later calls can succeed.
    std::stop_source stop;
    stop.request_stop();
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(StagedBundle::stage(obj, temporary.path()), CancellationError);
  }
  EXPECT_EQ(stagingFolders(temporary.path()), 0u);

  fs::path first;
  {
    const StagedBundle bundle = StagedBundle::stage(obj, temporary.path());
    // The path is copied out because directory() refers into the bundle, which is gone when the
    // folder is checked. Two bundles of the same OBJ alive together must have different folders.
    first = bundle.directory();
    const StagedBundle again = StagedBundle::stage(obj, temporary.path());
    EXPECT_NE(again.directory(), first);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(stagingFolders(temporary.path()), 0u);
}

TEST(OBJStagingHelpersTest, LinesAndPaths) {
  EXPECT_FALSE(StagedBundle::keepsOBJLine("  mtllib a.mtl # x"));
  // The text is cut at "#" first, so a commented mtllib has no first word left and the line is
  // kept.
  EXPECT_TRUE(StagedBundle::keepsOBJLine("# mtllib a.mtl"));
  EXPECT_TRUE(StagedBundle::keepsOBJLine(""));
  EXPECT_TRUE(StagedBundle::keepsOBJLine("mtllibx"));
  // Only /s is shared: one ".." leaves a, then b/c.png follows.
  EXPECT_EQ(StagedBundle::relativePath("/s/b/c.png", "/s/a"), "../b/c.png");
  EXPECT_EQ(StagedBundle::relativePath("/s/a/t/x.png", "/s/a"), "t/x.png");
  const ScratchFolder folder;
  folder.write("source/m.obj", "");
  fs::create_directories(folder.path() / "textures");
  EXPECT_EQ(StagedBundle::sourceRoot(folder.path() / "source" / "m.obj"), folder.path());
}

}  // namespace
}  // namespace Tessaria
