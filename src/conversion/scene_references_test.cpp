/*
 * Writes small Collada and USD scenes to a scratch folder, records them with FileRecorder and
 * checks whether the recording is cacheable, how many entries it holds and whether it is still
 * valid. A table covers the reference rules one row at a time, and a second test deals with
 * symbolic links and with files that appear after the recording. The last test goes through
 * ModelSourceCache with the real readers, where a changed texture has to cause a second import.
 * Recorders are not reused between scenes, because a recording that has become not cacheable stays
 * so.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "conversion/conversion_test_support.hpp"
#include "conversion/model_readers.hpp"
#include "conversion/model_source_cache.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using ModelSourceDependencies::FileRecorder;

// The process id and the test name keep test processes running side by side in separate folders.
// It has to be created inside a running test, since current_test_info() is null elsewhere.
struct Scratch : TestingSupport::NamedScratchFolder {
  Scratch()
      : NamedScratchFolder(std::string("scene-") + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
};

// Gives a well-formed document around the body; an empty body makes a scene that refers to
// nothing.
std::string dae(const std::string& body) {
  return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\">" +
         body + "</COLLADA>";
}

TEST(SceneReferences, ScansReferencesOnceAndOnlyInsideTheFolder) {
  struct Case {
    std::string name;
    // A map sorts by name, so "first" means the smallest name and not the first one listed: the
    // scene to scan has to sort before its companions, as "a.dae" does before "b.dae" and
    // "tex.png".
    std::map<std::string, std::string> files;  // the first one is scanned
    bool cacheable;
    // Compared only in cacheable rows; the others carry 0 as a filler.
    std::size_t recorded;  // files and folders recorded, the scene included
  };
  const std::string image = "<library_images><image id=\"i\"><init_from>";
  const std::string imageEnd = "</init_from></image></library_images>";
  // Several rows refer to files they never write, and those still count: "USD asset paths" gives 3
  // for a.usda, the absent tex.png and b.usda. In the mutual row, "./a.dae" normalises to the
  // scene already scanned, so the count stays 2. The binary row passes the length 10 to keep its
  // two trailing NUL bytes, at which a plain C string would end.
  const std::vector<Case> cases{
      {"texture and same-document url",
       {{"a.dae", dae(image + " tex.png\n" + imageEnd + "<scene><instance url=\"#s\"/></scene>")},
        {"tex.png", "x"}},
       true,
       2},
      {"Collada 1.5 nested ref",
       {{"a.dae", dae(image + "<ref>tex.png</ref>" + imageEnd)}},
       true,
       2},
      {"backslashes and escapes",
       {{"a.dae", dae(image + "sub\\my%20tex.png" + imageEnd)}, {"sub/my tex.png", "x"}},
       true,
       2},
      {"fragment dropped",
       {{"a.dae", dae("<i url=\"b.dae#geometry\"/>")}, {"b.dae", dae("")}},
       true,
       2},
      {"mutual references scan each once",
       {{"a.dae", dae("<i url=\"b.dae\"/>")}, {"b.dae", dae("<i url=\"./a.dae\"/>")}},
       true,
       2},
      {"dot-dot staying inside", {{"a.dae", dae(image + "sub/../tex.png" + imageEnd)}}, true, 2},
      {"xml:base", {{"a.dae", dae("<i xml:base=\"http://x/\"/>")}}, false, 0},
      {"external entity",
       {{"a.dae", "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY e SYSTEM \"x.txt\">]><c/>"}},
       false,
       0},
      {"malformed", {{"a.dae", "<COLLADA><library_images>"}}, false, 0},
      {"absolute path", {{"a.dae", dae(image + "/etc/hostname" + imageEnd)}}, false, 0},
      {"out of the folder", {{"a.dae", dae(image + "../tex.png" + imageEnd)}}, false, 0},
      {"file URL", {{"a.dae", dae(image + "file:///tmp/tex.png" + imageEnd)}}, false, 0},
      {"remote URL", {{"a.dae", dae("<i url=\"http://example.org/t.dae\"/>")}}, false, 0},
      {"drive letter", {{"a.dae", dae(image + "C:\\tex.png" + imageEnd)}}, false, 0},
      {"query", {{"a.dae", dae(image + "tex.png?v=2" + imageEnd)}}, false, 0},
      {"broken escape", {{"a.dae", dae(image + "tex%zz.png" + imageEnd)}}, false, 0},
      {"oversized reference",
       {{"a.dae", dae(image + std::string(5000, 'a') + ".png" + imageEnd)}},
       false,
       0},
      {"USD asset paths",
       {{"a.usda", "#usda 1.0\nasset t = @./tex.png@\nprepend references = @b.usda@\n"},
        {"b.usda", "#usda 1.0\n"}},
       true,
       3},
      {"USD package member", {{"a.usda", "#usda 1.0\nasset t = @pkg.usdz[tex.png]@\n"}}, true, 2},
      {"USD member of no package", {{"a.usda", "#usda 1.0\nasset t = @tex.png[x]@\n"}}, false, 0},
      {"USD variable", {{"a.usda", "#usda 1.0\nasset t = @$HOME/tex.png@\n"}}, false, 0},
      {"USD unpaired @", {{"a.usda", "#usda 1.0\nasset t = @tex.png\n"}}, false, 0},
      {"USD triple @", {{"a.usda", "#usda 1.0\ndoc = @@@x@@@\n"}}, false, 0},
      {"USD absolute", {{"a.usda", "#usda 1.0\nasset t = @/tmp/tex.png@\n"}}, false, 0},
      {"binary USD", {{"a.usdc", std::string("PXR-USDC\0\0", 10)}}, false, 0},
      {"usdz package", {{"a.usdz", "PK"}}, true, 1},
      {"other extension", {{"a.obj", "v 0 0 0\n"}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // Two rows have paths that go through "sub", so the folder is made for every row.
    fs::create_directories(scratch.folder / "sub");
    for (const auto& [name, bytes] : c.files) scratch.write(name, bytes);
    const fs::path scene = scratch.folder / c.files.begin()->first;
    // A new recorder for each row, since the first scene also fixes the folder that later
    // references must stay in.
    FileRecorder recorder;
    recorder.recordScene(scene);
    EXPECT_EQ(recorder.cacheable(), c.cacheable);
    if (c.cacheable) {
      EXPECT_EQ(recorder.fileCount(), c.recorded);
      // Nothing has changed since the recording, so it must still hold, even in rows whose texture
      // does not exist.
      EXPECT_TRUE(recorder.isValid());
    }
  }
}

TEST(SceneReferences, LinksOutOfTheFolderAndLateFiles) {
  Scratch scratch;
  fs::create_directories(scratch.folder / "model");
  // The target lies beside "model", not in it. The link's own path, model/tex.png, is beneath the
  // scene's folder, so only resolving the link shows that it leads outside.
  const fs::path target = scratch.write("secret.png", "x");
  fs::create_symlink(target, scratch.folder / "model/tex.png");
  const std::string scene = dae("<image><init_from>tex.png</init_from></image>");
  FileRecorder linked;
  linked.recordScene(scratch.write("model/a.dae", scene));
  EXPECT_FALSE(linked.cacheable());

  // A referenced texture that does not exist yet is a dependency: creating it invalidates.
  fs::remove(scratch.folder / "model/tex.png");
  // The first recorder is not cacheable for good, so the second half needs its own. It scans the
  // same a.dae, now with neither a link nor a file at tex.png.
  FileRecorder late;
  late.recordScene(scratch.folder / "model/a.dae");
  EXPECT_TRUE(late.isValid());
  scratch.write("model/tex.png", "x");
  EXPECT_FALSE(late.isValid());

  // Without a recorder on the thread, the scan does nothing.
  ModelSourceDependencies::sceneReferences(scratch.folder / "model/a.dae");
}

TEST(SceneReferences, TouchingATextureOfACachedColladaSceneReloadsIt) {
  Scratch scratch;
  const fs::path fixtures = fs::path(TESSARIA_SOURCE_DIR) / "tests/fixtures/importers/scene";
  // The test changes a file time below, so it works on a copy and leaves the fixtures as they are.
  fs::copy(fixtures, scratch.folder, fs::copy_options::recursive);
  const fs::path scene = scratch.folder / "textured_quad.dae";
  const ModelExportService::ModelReaderTable readers;
  ModelSourceCache cache(readers);
  // The lambda refers to readers, which therefore has to outlive each call of the loader.
  const std::function<std::vector<USDLoader::PrimitiveSoup>(const fs::path&)> loader =
      [&readers](const fs::path& url) { return readers.read(InputSource::Kind::sceneFile, url); };
  const auto first = cache.cachedModel(scene, ModelSourceCache::Format::sceneFile, loader);
  ASSERT_FALSE(first->empty());
  // The second request must give the same result back, and the import count of 1 shows that it
  // came from the cache and not from another load.
  EXPECT_EQ(cache.cachedModel(scene, ModelSourceCache::Format::sceneFile, loader), first);
  EXPECT_EQ(cache.imports(), 1);
  const fs::path texture = scratch.folder / "textures/wood.png";
  // Only the texture's time changes, not its content or the scene file, so the reload can come
  // only from the recorded reference. Moving the time by three whole seconds makes the change
  // visible on file systems with coarse time stamps too.
  fs::last_write_time(texture, fs::last_write_time(texture) + std::chrono::seconds(3));
  EXPECT_NE(cache.cachedModel(scene, ModelSourceCache::Format::sceneFile, loader), first);
  EXPECT_EQ(cache.imports(), 2);
}

}  // namespace
}  // namespace Tessaria
