// Runs the build's text embedding tool on small text files: good files give a source holding
// the texts, hostile ones stop the build with a message naming the file and line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria {
namespace {

class EmbedTextsTool : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& content) {
    return scratch_.write(name, content);
  }

  static std::string read(const std::filesystem::path& path) {
    return TestingSupport::readWholeFile(path);
  }

  struct Run {
    int status = 0;
    std::string messages;
  };

  // The tool's exit status and its messages, given the files in order.
  Run run(const std::vector<std::filesystem::path>& files) {
    // The output path goes first, then the inputs in the order given, which decides which of two
    // equal keys counts as the first one. Single quotes keep a path with spaces one shell word.
    std::string command =
        std::string("'") + TESSARIA_EMBED_TEXTS_TOOL + "' '" + output().string() + "'";
    for (const auto& file : files) command += " '" + file.string() + "'";
    // The redirection empties messages.txt at every run, so a message found there belongs to this
    // run and not to an earlier case.
    command += " 2>'" + (folder_ / "messages.txt").string() + "'";
    Run result;
    // On POSIX this is a wait status rather than the bare exit code (exit code 1 reads as 256), so
    // the tests only ask whether it is zero.
    result.status = std::system(command.c_str());
    result.messages = read(folder_ / "messages.txt");
    return result;
  }

  std::filesystem::path output() const { return folder_ / "embedded.cpp"; }

  TestingSupport::ScratchFolder scratch_{"tessaria-embed"};
  // Initialised from scratch_, so it must stay declared after it.
  const std::filesystem::path folder_ = scratch_.path();
};

TEST_F(EmbedTextsTool, WritesEveryTextAsAnEscapedLiteral) {
  // Windows line ends and a blank last line are accepted: the expected literal ends right after
  // the closing quotation mark, without a carriage return.
  const auto a = write("a.tsv", "key\ten\tde\r\nx.one\tOne \"%@\"\tEins „%@“\r\n\r\n");
  // In the file this is a backslash followed by n, and a single backslash before dir.
  const auto b = write("b.tsv", "key\ten\tde\nx.two\tLine\\nbreak\tZeile\\nUmbruch? C:\\dir\n");
  const Run result = run({a, b});
  ASSERT_EQ(result.status, 0) << result.messages;
  const std::string source = read(output());
  // Bytes outside ASCII appear as three-digit octal escapes: the low opening quote U+201E is E2 80
  // 9E in UTF-8, hence \342\200\236. An octal escape ends after three digits, so a digit in the
  // text behind it can't be drawn into it.
  EXPECT_NE(source.find(R"({"x.one", "One \"%@\"", "Eins \342\200\236%@\342\200\234"})"),
            std::string::npos)
      << source;
  // The text's \n stays a line break escape, while the other backslash is doubled to stand for
  // itself. The question mark becomes \077, so two in a row can't form a trigraph.
  EXPECT_NE(source.find(R"({"x.two", "Line\nbreak", "Zeile\nUmbruch\077 C:\\dir"})"),
            std::string::npos)
      << source;
}

TEST_F(EmbedTextsTool, RejectsMalformedFilesAndWritesNothing) {
  struct Case {
    std::string name;
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"header.tsv", "key\ten\nx\ta\tb\n", "header.tsv:1: error: the first line must be"},
      {"empty.tsv", "", "empty.tsv:0: error: empty file"},
      {"fields.tsv", "key\ten\tde\nx.a\tonly English\n", "fields.tsv:2: error: expected 3"},
      {"extra.tsv", "key\ten\tde\nx.a\tA\tB\tC\n", "extra.tsv:2: error: expected 3"},
      {"english.tsv", "key\ten\tde\nx.a\t\tB\n", "english.tsv:2: error: empty English text"},
      {"german.tsv", "key\ten\tde\nx.a\tA\t\n", "german.tsv:2: error: empty German text"},
      {"key.tsv", "key\ten\tde\nx a\tA\tB\n", "key.tsv:2: error: invalid key"},
      {"same.tsv", "key\ten\tde\nx.a\tA\tB\nx.a\tA\tB\n",
       "same.tsv:3: error: duplicate key x.a (first defined at"},
  };
  for (const Case& c : cases) {
    // A source left by an earlier run would make the check for a missing output meaningless.
    std::filesystem::remove(output());
    const Run result = run({write(c.name, c.content)});
    EXPECT_NE(result.status, 0) << c.name;
    EXPECT_NE(result.messages.find(c.message), std::string::npos) << result.messages;
    EXPECT_FALSE(std::filesystem::exists(output())) << c.name;
  }
}

TEST_F(EmbedTextsTool, RejectsAKeyDefinedInTwoFiles) {
  const auto first = write("first.tsv", "key\ten\tde\nx.a\tA\tB\n");
  const auto second = write("second.tsv", "key\ten\tde\nx.b\tA\tB\nx.a\tA\tB\n");
  const Run result = run({first, second});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.messages.find("second.tsv:3: error: duplicate key x.a (first defined at "),
            std::string::npos)
      << result.messages;
  EXPECT_NE(result.messages.find("first.tsv:2"), std::string::npos) << result.messages;
}

}  // namespace
}  // namespace Tessaria
