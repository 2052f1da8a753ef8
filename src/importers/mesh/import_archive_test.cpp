/*
 * Runs unpackImportArchive on archives built in memory or taken from fixtures, then checks which
 * file was chosen, what lies on disk and which kind of failure came out. The archive tests each
 * start from their own Import, which writes its input archives beside the temporary base and hands
 * only the base to the unpacker, so that counting the entries of the base counts working folders.
 * A returned UnpackedImportArchive keeps its folder alive, so Import::failure, which expects an
 * empty base, must not be called while a result of the same Import is still held. The last test
 * pins the extension tables that the choice of the model rests on.
 */
#include "importers/mesh/import_archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stop_token>

#include "importers/mesh/importable_file_types.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::fixturePath;
using TestingSupport::ScratchFolder;
using TestingSupport::zipArchive;
using TestingSupport::ZipEntry;
using Failure = BoundedImportZIP::Failure;

// One triangle in 32 bytes. The RAR tests compare it with the content of model.rar and hold its
// size against a 16-byte limit, so it cannot change without that fixture.
const std::string objText = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// One import in its own temporary base, so that the folders it leaves can be counted.
struct Import {
  // Declared before base, which is initialised from its path.
  ScratchFolder scratch;
  fs::path base = scratch.path() / "tmp";

  // The base has to exist up front, since leftFolders would throw on a missing directory.
  Import() { fs::create_directories(base); }

  UnpackedImportArchive run(const fs::path& archive) const {
    const auto& priority = archiveModelExtensionPriority();
    // 128 MiB for one entry, 512 MiB in total and 4096 entries; ChargesOneBudgetAcrossLevels
    // counts its entries against the last figure.
    return unpackImportArchive(archive, priority, 134'217'728, 536'870'912, 4096, base);
  }
  UnpackedImportArchive run(const std::string& name, const std::string& bytes) const {
    return run(scratch.write(name, bytes));
  }
  // The failure of an import, checking that nothing is left in the base folder.
  std::optional<Failure> failure(const fs::path& archive) const {
    std::optional<Failure> failure;
    try {
      // The result is dropped at the end of this statement, so even an unexpected success leaves
      // no folder for the count below.
      run(archive);
      ADD_FAILURE() << archive << " imported";
    } catch (const std::exception& error) {
      failure = BoundedImportZIP::failureOf(error);
    }
    // Counted after the exception has left run, when the working folder must already be gone.
    EXPECT_EQ(leftFolders(), 0u) << archive;
    return failure;
  }
  std::optional<Failure> failure(const std::string& name, const std::string& bytes) const {
    return failure(scratch.write(name, bytes));
  }
  // The text key of an import's failure ("imported" when there is none).
  std::string failureKey(const fs::path& archive) const {
    // Only Error is turned into a key; any other exception passes through and fails the test.
    try {
      run(archive);
    } catch (const Error& error) {
      return error.key();
    }
    return "imported";
  }
  std::size_t leftFolders() const {
    // Counts the direct entries of the base, whatever they are, without descending into them.
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(base), fs::directory_iterator()));
  }
};

fs::path relative(const UnpackedImportArchive& unpacked) {
  // Works on the text of the two paths alone, so it also holds when the file itself is not there.
  return unpacked.file.lexically_relative(unpacked.folder.path());
}

TEST(ImportArchiveTest, ChoosesTheModelByExtensionPriorityThenName) {
  const Import import;
  // The first pair shows that the extension outranks the name: b.obj wins although a.stl sorts
  // first. In the second the extensions are equal and a.obj wins, where a plain byte comparison
  // would put the capital B (0x42) before a (0x61). The third needs the extension lower-cased
  // before it is looked up.
  const struct {
    std::vector<std::string> names;
    const char* chosen;
  } cases[] = {
      {{"a.stl", "b.obj"}, "b.obj"},
      {{"B.obj", "a.obj"}, "a.obj"},
      {{"x.png", "MODEL.OBJ"}, "MODEL.OBJ"},
      {{"model.fmx", "model.fbx"}, "model.fbx"},
      {{"preview.png", "scene.blend"}, "scene.blend"},
      {{"house.vox", "house.3mf"}, "house.3mf"},
  };
  for (const auto& c : cases) {
    std::vector<ZipEntry> entries;
    for (const std::string& name : c.names) entries.push_back({name, objText});
    const UnpackedImportArchive unpacked = import.run("choice.zip", zipArchive(entries));
    // The entries of a case share one content, so only the name tells which of them was chosen.
    EXPECT_EQ(relative(unpacked), c.chosen);
    EXPECT_EQ(TestingSupport::readFile(unpacked.file), objText);
  }
  // An archive that unpacks without fault but holds no candidate counts as invalid. The results of
  // the loop are gone by now, as the empty-base check needs.
  EXPECT_EQ(import.failure("readme.zip", zipArchive({{"readme.txt", "hi"}})), Failure::invalid);
}

TEST(ImportArchiveTest, SkipsUnsafeAndHiddenZipEntriesAndKeepsTheFolderPrivate) {
  const Import import;
  const UnpackedImportArchive unpacked =
      import.run("model.zip", zipArchive({{"textures/", "", 0},
                                          {"textures/a.png", "png"},
                                          {"__MACOSX/._model.obj", "resource"},
                                          {"._model.obj", "resource"},
                                          {"../evil.obj", objText},
                                          {"./../../evil2.obj", objText},
                                          {"/rooted\\mesh.stl", "solid"},
                                          {"model.obj", objText}}));
  const fs::path& folder = unpacked.folder.path();
  EXPECT_EQ(relative(unpacked), "model.obj");
  // The file's folder already exists here, made by the "textures/" entry before it; entering an
  // existing folder is no error.
  EXPECT_TRUE(fs::is_regular_file(folder / "textures" / "a.png"));
  // "/rooted\mesh.stl" splits into an empty piece, "rooted" and "mesh.stl"; the empty piece is
  // dropped, so the rooted path lands below the working folder.
  EXPECT_TRUE(fs::is_regular_file(folder / "rooted" / "mesh.stl"));
  EXPECT_FALSE(fs::exists(folder / "__MACOSX"));
  EXPECT_FALSE(fs::exists(folder / "._model.obj"));
  // From the working folder "../evil.obj" would land in the base and "./../../evil2.obj" one level
  // higher, in the scratch folder. Such entries are skipped and the rest of the archive is still
  // imported.
  EXPECT_FALSE(fs::exists(folder.parent_path() / "evil.obj"));
  EXPECT_FALSE(fs::exists(import.scratch.path() / "evil.obj"));
  EXPECT_FALSE(fs::exists(import.scratch.path() / "evil2.obj"));
  // A folder of its own, in the base, readable by this user alone.
  EXPECT_EQ(folder.parent_path(), import.base);
  EXPECT_TRUE(folder.filename().string().starts_with("TessariaZIP-"));
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(ImportArchiveTest, RefusesEntryNamesWithControlCharactersBeforeWritingAnything) {
  const Import import;
  // The NUL would cut the first piece to "..": the file would land beside the working folder.
  const std::string escaping("..\0x/escaped.obj", 17);
  // Covers NUL, tab, another C0 control inside a folder path, and the C1 control U+009F, which
  // UTF-8 stores as the two bytes C2 9F.
  for (const std::string& name : {escaping, std::string("tab\tname.obj"),
                                  std::string("nested/\x01.obj"), std::string("c1\xC2\x9F.obj")}) {
    // The sound model.obj stands first, so the failure shows that one such name condemns the whole
    // archive, unlike a ".." entry, which is merely skipped.
    EXPECT_EQ(import.failure("control.zip", zipArchive({{"model.obj", objText}, {name, objText}})),
              Failure::invalid);
    EXPECT_FALSE(fs::exists(import.base / "escaped.obj"));
    EXPECT_FALSE(fs::exists(import.base / "x"));
  }
  // A nested archive with such a name is skipped like any invalid one; the outer level stays.
  const UnpackedImportArchive unpacked = import.run(
      "outer.zip",
      zipArchive({{"inner.zip", zipArchive({{escaping, objText}}), 0}, {"model.obj", objText}}));
  EXPECT_EQ(relative(unpacked), "model.obj");
  // No folder remains for the refused inner archive, so nothing of it could have become a
  // candidate either.
  EXPECT_FALSE(fs::exists(unpacked.folder.path() / "inner"));
  EXPECT_FALSE(fs::exists(unpacked.folder.path() / "escaped.obj"));

  // Below the archive readers, the folder writer refuses a NUL in any piece on its own.
  const ScratchFolder scratch;
  fs::create_directory(scratch.path() / "folder");
  const FolderWriter writer(scratch.path() / "folder");
  // The explicit length keeps the NUL and the x after it; built from the pointer alone, the piece
  // would be just "..".
  const std::vector<std::string> pieces{std::string("..\0x", 4), "escaped.obj"};
  // The lambdas capture by reference and run at once, while writer and pieces are alive. All three
  // calls have to throw: exists must not answer false for a name it cannot ask about.
  for (const auto& attempt : std::initializer_list<std::function<void()>>{
           [&] { writer.createFile(pieces); }, [&] { writer.makeFolders(pieces); },
           [&] { writer.exists(pieces); }}) {
    try {
      attempt();
      ADD_FAILURE() << "a piece with a NUL was used";
    } catch (const PosixError& error) {
      // EINVAL comes from the check of the pieces, which makeFolders and exists make before their
      // first system call.
      EXPECT_EQ(error.code(), EINVAL);
    }
  }
  // With the name cut at the NUL, "folder/../escaped.obj" would be this path.
  EXPECT_FALSE(fs::exists(scratch.path() / "escaped.obj"));
}

TEST(ImportArchiveTest, RefusesZipArchivesHoldingASymbolicLink) {
  const Import import;
  // A link as a Unix tool stores it, with the mode under the hosts whose unpacking tools make
  // links, and under one nobody knows.
  const auto withLink = [](std::uint8_t host, std::uint32_t mode) {
    // A link's data is its target. The name ends in .obj so that the entry would be a candidate if
    // it were unpacked.
    ZipEntry link{"passwd.obj", "/etc/passwd", 0};
    // The high byte names the host system: host 3 gives 3 * 256 + 30 = 0x031E.
    link.madeBy = static_cast<std::uint16_t>(host << 8 | 30);
    // The Unix mode sits in the upper 16 bits: 0120777 is 0xA1FF and becomes 0xA1FF0000.
    link.externalAttributes = mode << 16;
    return zipArchive({{"model.obj", objText}, link});
  };
  for (const std::uint8_t host : {3, 5, 16, 19, 30, 99}) {
    // Cast to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(host));
    EXPECT_EQ(import.failure("link.zip", withLink(host, 0120777)), Failure::invalid);
    // The failure call above wrote link.zip and left it in the scratch folder, so the same bytes
    // are read again here.
    EXPECT_EQ(import.failureKey(import.scratch.path() / "link.zip"), "convert.zipLink");
    // The same hosts with 0100644, a regular file, import normally: the file type in the mode
    // decides, not the host. Of the two .obj files model.obj sorts first.
    EXPECT_EQ(relative(import.run("file.zip", withLink(host, 0100644))), "model.obj");
  }

  // The same made by another tool: bsdtar stores the link as a link.
  const fs::path in = import.scratch.path() / "in";
  fs::create_directories(in);
  import.scratch.write("in/model.obj", objText);
  // The link is only created, never opened, so its target does not matter.
  fs::create_symlink("/etc/passwd", in / "passwd.obj");
  const fs::path made = import.scratch.path() / "made.zip";
  const std::string command = "cd '" + in.string() + "' && bsdtar --format zip -cf '" +
                              made.string() + "' model.obj passwd.obj 2>&1";
  // An assertion rather than an expectation, because the checks below need the archive this
  // command makes.
  ASSERT_EQ(std::system(command.c_str()), 0) << "bsdtar (libarchive-tools) makes the archive";
  EXPECT_EQ(import.failure(made), Failure::invalid);
  EXPECT_EQ(import.failureKey(made), "convert.zipLink");

  // Nested, such an archive is skipped like any invalid one, and nothing of it stays.
  const UnpackedImportArchive unpacked =
      import.run("outer.zip", zipArchive({{"inner.zip", withLink(3, 0120777), 0},
                                          {"model.stl", "solid"}}));
  // The inner archive also holds a model.obj, and obj outranks stl; choosing model.stl proves that
  // nothing from inside was considered.
  EXPECT_EQ(relative(unpacked), "model.stl");
  EXPECT_FALSE(fs::exists(unpacked.folder.path() / "inner"));
}

TEST(ImportArchiveTest, UnpacksNestedArchivesOneLevelDeep) {
  const Import import;
  // The entry only has to carry the right extension, since the choice goes by name and the content
  // is not parsed here.
  const std::string inner = zipArchive({{"m.glb", "glTF"}});
  EXPECT_EQ(relative(import.run("outer.zip", zipArchive({{"inner.zip", inner, 0}}))),
            fs::path("inner") / "m.glb");

  // Nesting stops after one level.
  const std::string deeper = zipArchive({{"deeper.zip", inner, 0}});
  // Unpacking inner.zip leaves deeper.zip as a plain file in "inner"; the m.glb inside it is never
  // reached, so there is no candidate.
  EXPECT_EQ(import.failure("deep.zip", zipArchive({{"inner.zip", deeper, 0}})), Failure::invalid);

  // A broken nested archive is removed and skipped; one whose folder is taken is left packed.
  {
    const UnpackedImportArchive unpacked =
        import.run("broken.zip", zipArchive({{"bad.zip", "not a zip", 0},
                                             {"inner/keep.txt", "x"},
                                             {"inner.zip", zipArchive({{"a.obj", objText}}), 0},
                                             {"b.stl", "solid"}}));
    // inner/keep.txt has already made the folder "inner", so inner.zip is not unpacked. Otherwise
    // its a.obj would outrank b.stl.
    EXPECT_EQ(relative(unpacked), "b.stl");
    EXPECT_FALSE(fs::exists(unpacked.folder.path() / "bad"));
    // What is removed is the folder made for the contents; the archive file itself stays.
    EXPECT_TRUE(fs::is_regular_file(unpacked.folder.path() / "bad.zip"));
    EXPECT_FALSE(fs::exists(unpacked.folder.path() / "inner" / "a.obj"));
  }

  // A RAR inside a ZIP is read as RAR.
  const std::string rar = TestingSupport::readFile(fixturePath("model5.rar"));
  // The extension is matched in any letter case, and the folder takes the name without it:
  // "pack.RAR" unpacks into "pack".
  EXPECT_EQ(relative(import.run("mixed.zip", zipArchive({{"pack.RAR", rar, 0}}))),
            fs::path("pack") / "meshes" / "b.obj");
}

TEST(ImportArchiveTest, ChargesOneBudgetAcrossLevels) {
  const Import import;
  std::vector<ZipEntry> entries{{"inner.zip", zipArchive({{"a.obj", objText}}), 0}};
  // The filler files are empty, so that the number of entries and not their bytes reaches the
  // limit.
  for (int i = 1; i < 4096; ++i)
    entries.push_back({std::string("f").append(std::to_string(i)).append(".txt"), ""});
  // The outer level takes all 4096 entries (inner.zip and f1 to f4095), and a.obj inside inner.zip
  // is number 4097. A spent budget fails the import, whereas an invalid nested archive would be
  // skipped.
  EXPECT_EQ(import.failure("budget.zip", zipArchive(entries)), Failure::limit);
  entries.pop_back();
  // With one filler fewer, 4095 outer entries and one inner entry use up the 4096 exactly, which
  // is still allowed.
  EXPECT_EQ(relative(import.run("fits.zip", zipArchive(entries))), fs::path("inner") / "a.obj");
}

TEST(ImportArchiveTest, FailsOnADuplicateNameWithAFileError) {
  const Import import;
  try {
    import.run("twice.zip", zipArchive({{"a.obj", objText}, { "a.obj", objText }}));
    FAIL() << "imported";
  } catch (const BoundedImportZIP::InvalidArchive&) {
    FAIL() << "the platform's error, not an archive failure";
  } catch (const PosixError& error) {
    // The second a.obj meets the file the first one made. It is neither skipped nor written over,
    // and the system's error reaches the caller unchanged.
    EXPECT_EQ(error.code(), EEXIST);
  }
  EXPECT_EQ(import.leftFolders(), 0u);
}

TEST(ImportArchiveTest, ReadsRarAndRar5Fixtures) {
  const Import import;
  const UnpackedImportArchive rar = import.run(fixturePath("model.rar"));
  EXPECT_EQ(relative(rar), "model.obj");
  EXPECT_EQ(TestingSupport::readFile(rar.file), objText);
  EXPECT_TRUE(fs::is_regular_file(rar.folder.path() / "textures" / "a.png"));
  EXPECT_FALSE(fs::exists(rar.folder.path() / "__MACOSX"));

  const UnpackedImportArchive rar5 = import.run(fixturePath("model5.rar"));
  // a.stl lies at the top and still loses to an .obj in a subfolder: the depth of a file plays no
  // part.
  EXPECT_EQ(relative(rar5), fs::path("meshes") / "b.obj");
  EXPECT_EQ(TestingSupport::readFile(rar5.folder.path() / "a.stl"), "solid a\nendsolid a\n");
}

TEST(ImportArchiveTest, RefusesUnsafeOrBrokenRarEntries) {
  const Import import;
  for (const char* name :
       {"evil.rar", "absolute.rar", "symlink.rar", "encrypted.rar", "short.rar", "long.rar",
        "short_hidden.rar", "truncated.rar", "control.rar", "control5.rar", "nul.rar"}) {
    EXPECT_EQ(import.failure(fixturePath(name)), Failure::invalid) << name;
  }
  EXPECT_FALSE(fs::exists(import.base.parent_path() / "evil.obj"));
  EXPECT_FALSE(fs::exists(import.base / "escaped.obj"));
  // A link is refused as one; the other faults as unreadable.
  EXPECT_EQ(import.failureKey(fixturePath("symlink.rar")), "convert.zipLink");
  // Both archives report Failure::invalid above; only the key tells the two reasons apart.
  EXPECT_EQ(import.failureKey(fixturePath("evil.rar")), "convert.zipError");

  // RAR levels charge the same budget, one entry at a time.
  ScratchFolder out;
  // The last field is the number of entries still allowed, here two.
  ImportArchiveBudget budget{1 << 20, 1 << 20, 2};
  EXPECT_THROW(unpackRARArchive(fixturePath("model.rar"), out.path(), budget),
               BoundedImportZIP::ArchiveLimit);
  // The entry that finds the count at zero is refused without taking it below zero.
  EXPECT_EQ(budget.remainingEntries, 0);
  // A fresh folder, because files left by the first attempt would make this one fail on existing
  // names instead of on the budget.
  ScratchFolder other;
  // model.obj alone has 32 bytes, more than the 16 allowed here.
  budget = {16, 1 << 20, 10};
  EXPECT_THROW(unpackRARArchive(fixturePath("model.rar"), other.path(), budget),
               BoundedImportZIP::ArchiveLimit);
}

TEST(ImportArchiveTest, LeavesNoFolderAfterSuccessFailureOrCancellation) {
  const Import import;
  {
    const UnpackedImportArchive unpacked = import.run("ok.zip", zipArchive({{"a.obj", objText}}));
    // The folder lives exactly as long as the result: one while it is held, none after the block.
    EXPECT_EQ(import.leftFolders(), 1u);
  }
  EXPECT_EQ(import.leftFolders(), 0u);

  EXPECT_EQ(import.failure("bad.zip", "not an archive"), Failure::invalid);

  const fs::path big =
      import.scratch.write("big.zip", zipArchive({{"a.obj", TestingSupport::noise(1 << 20)}}));
  std::stop_source source;
  // The stop is requested before the import starts, so the outcome does not depend on timing. The
  // archive is written outside the scope and is not affected.
  source.request_stop();
  {
    const CancellationScope scope(source.get_token());
    EXPECT_THROW(import.run(big), CancellationError);
  }
  EXPECT_EQ(import.leftFolders(), 0u);
}

TEST(ImportArchiveTest, RemovesStaleFoldersButNotOnesInUse) {
  const Import import;
  const UnpackedImportArchive live = import.run("a.zip", zipArchive({{"a.obj", objText}}));
  fs::create_directory(import.base / "TessariaZIP-Stale1");
  fs::create_directory(import.base / "TessariaZIP-Stale2");
  fs::create_directory(import.base / "TessariaOBJ-Other1");
  fs::create_directory(import.base / "TessariaZIP-unrelated-name");
  // An age of zero takes away the protection of young folders. The live folder then survives only
  // because its result is still held.
  ImportWorkFolder::removeStale(import.base, archiveWorkFolderPrefix, std::chrono::seconds(0));
  EXPECT_TRUE(fs::exists(live.file));
  EXPECT_FALSE(fs::exists(import.base / "TessariaZIP-Stale1"));
  EXPECT_FALSE(fs::exists(import.base / "TessariaZIP-Stale2"));
  EXPECT_TRUE(fs::exists(import.base / "TessariaOBJ-Other1"));
  // Carrying the prefix is not enough to be removed; the rest of the name has to fit as well.
  EXPECT_TRUE(fs::exists(import.base / "TessariaZIP-unrelated-name"));

  // Young folders are left to the import that may just be making them.
  fs::create_directory(import.base / "TessariaZIP-Young1");
  // The default age spares a folder made a moment ago, though its name has the same form as the
  // two removed above.
  ImportWorkFolder::removeStale(import.base, archiveWorkFolderPrefix);
  EXPECT_TRUE(fs::exists(import.base / "TessariaZIP-Young1"));
}

TEST(ImportableFileTypesTest, ListsTheChooserTypesAndTheArchivePriority) {
  EXPECT_EQ(importableContentTypes().size(), 24u);
  EXPECT_EQ(importableContentTypes()[17], "obj");
  EXPECT_EQ(importableContentTypes()[23], "vox");
  const auto& types = importableContentTypes();
  // mcfunction is not among the types offered in the chooser.
  EXPECT_EQ(std::find(types.begin(), types.end(), "mcfunction"), types.end());
  const auto& priority = archiveModelExtensionPriority();
  // The position is the rank in the choice of a model, so moving an entry changes which file an
  // archive with several candidates yields.
  EXPECT_EQ(priority.front(), "obj");
  EXPECT_EQ(priority[16], "nbt");
  EXPECT_EQ(priority[18], "vox");
  EXPECT_EQ(priority.back(), "abc");
}

}  // namespace
}  // namespace Tessaria
