// Confined opens: what resolves beneath a folder and what is refused (steps above it, symbolic
// links, pipes, folders), creating files without following links, and the bounded reads.
#include "platform/confined_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using ConfinedFiles::Resolution;
using TestingSupport::ScratchFolder;
using Path = std::vector<std::string>;

// The errno a call fails with, 0 when it succeeds.
template <typename Call>
int posixFailure(const Call& call) {
  try {
    call();
  } catch (const PosixError& error) {
    return error.code();
  }
  return 0;
}

struct LimitReached {};
[[noreturn]] void throwLimit() { throw LimitReached{}; }

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string readBeneath(const FileHandle& directory, const Path& path, Resolution resolution) {
  const FileHandle file = ConfinedFiles::openBeneath(directory, path, resolution);
  return text(ConfinedFiles::readAll(file, 1024, &throwLimit));
}

// A model folder beside a file outside it, with links that leave it and one that stays inside.
class ConfinedFolder : public ::testing::Test {
 protected:
  ConfinedFolder() {
    root_.write("outside.txt", "secret");
    root_.write("model/scene.gltf", "scene");
    root_.write("model/textures/wood.png", "wood");
    fs::create_symlink(root_.path() / "outside.txt", model() / "leak.txt");
    fs::create_symlink("textures", model() / "alias");
    fs::create_symlink("../outside.txt", model() / "textures/up.txt");
  }
  fs::path model() const { return root_.path() / "model"; }

  ScratchFolder root_{"tessaria-confined"};
};

class ConfinedFilesTest : public ConfinedFolder,
                          public ::testing::WithParamInterface<Resolution> {};

INSTANTIATE_TEST_SUITE_P(BothResolutions, ConfinedFilesTest,
                         ::testing::Values(Resolution::automatic, Resolution::walk),
                         [](const auto& info) {
                           return info.param == Resolution::walk ? "walk" : "automatic";
                         });

TEST_P(ConfinedFilesTest, OpensFilesBeneathTheFolderOnly) {
  const FileHandle folder = ConfinedFiles::openDirectory(model());
  EXPECT_EQ(readBeneath(folder, {"scene.gltf"}, GetParam()), "scene");
  EXPECT_EQ(readBeneath(folder, {"textures", "wood.png"}, GetParam()), "wood");

  // Nothing above the folder is reached, by a step up or by a link, at any depth.
  const std::vector<Path> escapes{
      {"..", "outside.txt"},
      {"textures", "..", "..", "outside.txt"},
      {"leak.txt"},
      {"textures", "up.txt"},
  };
  for (const auto& path : escapes) {
    SCOPED_TRACE(path.back());
    EXPECT_NE(posixFailure([&] { readBeneath(folder, path, GetParam()); }), 0);
  }

  // A link that stays inside is followed only by the kernel's resolve-beneath open.
  const bool follows =
      GetParam() == Resolution::automatic && ConfinedFiles::resolveBeneathSupported();
  const int viaLink = posixFailure([&] {
    EXPECT_EQ(readBeneath(folder, {"alias", "wood.png"}, GetParam()), "wood");
  });
  EXPECT_EQ(viaLink == 0, follows);

  EXPECT_EQ(posixFailure([&] { readBeneath(folder, {"missing.png"}, GetParam()); }), ENOENT);
  EXPECT_EQ(posixFailure([&] { readBeneath(folder, {}, GetParam()); }), EINVAL);
}

TEST_P(ConfinedFilesTest, RefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo((model() / "pipe").c_str(), 0600), 0);
  const FileHandle folder = ConfinedFiles::openDirectory(model());
  // A named pipe without a writer neither stalls the open nor reads as a file.
  EXPECT_EQ(posixFailure([&] { ConfinedFiles::openBeneath(folder, Path{"pipe"}, GetParam()); }),
            EINVAL);
  EXPECT_EQ(posixFailure([&] { ConfinedFiles::openBeneath(folder, Path{"textures"}, GetParam()); }),
            EINVAL);
  EXPECT_EQ(posixFailure([&] { ConfinedFiles::openRegularFile({}, model() / "pipe"); }), EINVAL);
  EXPECT_NE(posixFailure([&] { ConfinedFiles::openRegularFile({}, model() / "leak.txt"); }), 0);
  EXPECT_EQ(posixFailure([&] { ConfinedFiles::openDirectory(model() / "scene.gltf"); }), ENOTDIR);
  errno = EACCES;
  EXPECT_EQ(posixFailure([] { ConfinedFiles::regularFileHandle(-1); }), EACCES);
}

TEST_F(ConfinedFolder, CreatesFilesWithTheirFoldersWithoutFollowingLinks) {
  const FileHandle folder = ConfinedFiles::openDirectory(model());
  {
    FileHandle file = ConfinedFiles::createFile(folder, Path{"new", "deeper", "copy.bin"});
    ASSERT_EQ(::write(file.get(), "abc", 3), 3);
    file.close();
    EXPECT_FALSE(file);
  }
  struct stat status {};
  ASSERT_EQ(::stat((model() / "new/deeper/copy.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat((model() / "new/deeper").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700U);
  EXPECT_EQ(readBeneath(folder, {"new", "deeper", "copy.bin"}, Resolution::walk), "abc");

  EXPECT_EQ(posixFailure([&] { ConfinedFiles::createFile(folder, Path{"scene.gltf"}); }), EEXIST);
  // Neither a linked folder nor a final link is written through.
  EXPECT_NE(posixFailure([&] { ConfinedFiles::createFile(folder, Path{"alias", "x.png"}); }), 0);
  EXPECT_NE(posixFailure([&] { ConfinedFiles::createFile(folder, Path{"leak.txt"}); }), 0);
  EXPECT_FALSE(fs::exists(model() / "textures/x.png"));
  EXPECT_EQ(posixFailure([&] { ConfinedFiles::createFile(folder, {}); }), EINVAL);
}

TEST(ConfinedFiles, ReadsAreBoundedByTheLimitAndTheRange) {
  const ScratchFolder scratch("tessaria-confined");
  scratch.write("data.bin", "0123456789");
  const FileHandle folder = ConfinedFiles::openDirectory(scratch.path());
  const auto open = [&] { return ConfinedFiles::openBeneath(folder, Path{"data.bin"}); };

  EXPECT_EQ(ConfinedFiles::fileSize(open()), 10);
  EXPECT_EQ(text(ConfinedFiles::readAll(open(), 10, &throwLimit)), "0123456789");
  EXPECT_THROW(ConfinedFiles::readAll(open(), 9, &throwLimit), LimitReached);
  // From 4 MiB on, a spread reads the file in parts of 1 MiB (mapping them first); a smaller file
  // is read as without one.
  static std::vector<std::size_t> spreads;
  const Spread spread = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    spreads.push_back(count);
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  EXPECT_EQ(text(ConfinedFiles::readAll(open(), 10, &throwLimit, spread)), "0123456789");
  EXPECT_TRUE(spreads.empty());
  std::string large((std::size_t{4} << 20) + 12345, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + i / 4099);
  scratch.write("large.bin", large);
  const auto openLarge = [&] { return ConfinedFiles::openBeneath(folder, Path{"large.bin"}); };
  EXPECT_TRUE(text(ConfinedFiles::readAll(openLarge(), 5 << 20, &throwLimit, spread)) == large);
  EXPECT_EQ(spreads, (std::vector<std::size_t>{5, 5}));
  EXPECT_THROW(ConfinedFiles::readAll(openLarge(), 4 << 20, &throwLimit, spread), LimitReached);
  EXPECT_EQ(spreads.size(), 2u);
  // Room left uncleared reads the same, each large part mapped and read in one call.
  EXPECT_EQ(ConfinedFiles::readAllBytes(open(), 10, &throwLimit, spread).text(), "0123456789");
  EXPECT_THROW(ConfinedFiles::readAllBytes(open(), 9, &throwLimit), LimitReached);
  EXPECT_TRUE(ConfinedFiles::readAllBytes(openLarge(), 5 << 20, &throwLimit, spread).text() ==
              large);
  EXPECT_EQ(spreads, (std::vector<std::size_t>{5, 5, 5}));
  EXPECT_THROW(ConfinedFiles::readAllBytes(openLarge(), 4 << 20, &throwLimit, spread),
               LimitReached);

  {
    FileHandle out = ConfinedFiles::createFile(folder, Path{"copy.bin"});
    EXPECT_EQ(ConfinedFiles::copyAll(open(), out, 10, &throwLimit), 10);
  }
  EXPECT_EQ(TestingSupport::readWholeFile(scratch.path() / "copy.bin"), "0123456789");
  {
    FileHandle out = ConfinedFiles::createFile(folder, Path{"short.bin"});
    EXPECT_THROW(ConfinedFiles::copyAll(open(), out, 3, &throwLimit), LimitReached);
  }

  EXPECT_EQ(text(ConfinedFiles::readRange(open(), 2, 5, &throwLimit)), "234");
  EXPECT_EQ(text(ConfinedFiles::readRange(open(), 10, 10, &throwLimit)), "");
  EXPECT_THROW(ConfinedFiles::readRange(open(), 8, 11, &throwLimit), LimitReached);
  EXPECT_THROW(ConfinedFiles::readRange(open(), -1, 2, &throwLimit), LimitReached);
  EXPECT_THROW(ConfinedFiles::readRange(open(), 5, 4, &throwLimit), LimitReached);

  // A handle moves its descriptor and closes it once.
  FileHandle first = open();
  const int fd = first.get();
  FileHandle second = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_EQ(second.get(), fd);
  second = FileHandle();
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// A file whose size is not known ahead (a pipe here) is read piece by piece, its room grown as it
// comes, up to the limit.
TEST(ConfinedFiles, ReadsOfUnstatedSizeGrowTheirRoom) {
  std::string bytes((std::size_t{3} << 20) + 77, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 997);
  for (const std::int64_t limit : {std::int64_t{4} << 20, std::int64_t{1} << 20}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    FileHandle in(ends[0]);
    std::thread writer([&, out = FileHandle(ends[1])] {
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(out.get(), bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) return;
        at += static_cast<std::size_t>(wrote);
      }
    });
    if (limit > static_cast<std::int64_t>(bytes.size())) {
      EXPECT_TRUE(ConfinedFiles::readAllBytes(in, limit, &throwLimit).text() == bytes);
    } else {
      EXPECT_THROW(ConfinedFiles::readAllBytes(in, limit, &throwLimit), LimitReached);
      // The rest is drained, so the writer never writes into a pipe nobody reads.
      char rest[65536];
      while (::read(in.get(), rest, sizeof rest) > 0) {
      }
    }
    in = FileHandle();
    writer.join();
  }
}

}  // namespace
}  // namespace Tessaria
