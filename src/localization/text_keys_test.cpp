// Every localisation key the program throws or shows has its English and German text: the key
// literals of the sources (every string literal outside the tests shaped like a key of one of the
// tables' namespaces) are looked up in both embedded tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "localization/translation_tables.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;

struct Literal {
  std::string text;
  // The source before the literal, back to the start of its statement.
  std::string before;
  std::size_t line = 0;
};

std::string statementBefore(const std::string& source, std::size_t at) {
  const std::size_t start = source.find_last_of(";{}", at == 0 ? 0 : at - 1);
  return source.substr(start == std::string::npos ? 0 : start + 1,
                       at - (start == std::string::npos ? 0 : start + 1));
}

// The plain string literals of a C++ source, without comments, character literals and raw
// strings.
std::vector<Literal> stringLiterals(const std::string& source) {
  std::vector<Literal> literals;
  std::size_t line = 1;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    const char next = i + 1 < source.size() ? source[i + 1] : '\0';
    if (c == '\n') {
      ++line;
    } else if (c == '/' && next == '/') {
      i = source.find('\n', i) - 1;
    } else if (c == '/' && next == '*') {
      const std::size_t end = source.find("*/", i + 2);
      line += static_cast<std::size_t>(std::count(source.begin() + static_cast<long>(i),
                                                  source.begin() + static_cast<long>(end), '\n'));
      i = end + 1;
    } else if (c == 'R' && next == '"') {
      const std::size_t open = source.find('(', i);
      std::string close = ")";
      close.append(source, i + 2, open - i - 2);
      close.push_back('"');
      const std::size_t end = source.find(close, open);
      line += static_cast<std::size_t>(std::count(source.begin() + static_cast<long>(i),
                                                  source.begin() + static_cast<long>(end), '\n'));
      i = end + close.size() - 1;
    } else if (c == '\'' || c == '"') {
      std::string text;
      std::size_t j = i + 1;
      for (; j < source.size() && source[j] != c; ++j) {
        if (source[j] == '\\') text += source[j++];
        text += source[j];
      }
      if (c == '"') literals.push_back({text, statementBefore(source, i), line});
      i = j;
    }
  }
  return literals;
}

TEST(TextKeys, EveryKeyTheProgramUsesHasBothTexts) {
  const std::regex keyShape("[a-z0-9][A-Za-z0-9]*(\\.[A-Za-z][A-Za-z0-9]*)+");
  const TranslationTables& tables = translationTables();
  // A literal is taken for a key when it opens with the first piece of a key of the tables
  // ("error", "export", ...); names of other kinds (symbols, settings, files, services) open
  // otherwise.
  std::set<std::string, std::less<>> namespaces;
  for (const auto& [key, text] : tables.english) {
    namespaces.emplace(key.substr(0, key.find('.')));
  }
  std::set<std::string> found;
  for (const auto& entry :
       fs::recursive_directory_iterator(fs::path(TESSARIA_SOURCE_DIR) / "src")) {
    const fs::path& path = entry.path();
    const std::string name = path.filename().string();
    if (path.extension() != ".cpp" && path.extension() != ".hpp") continue;
    // Tests make up keys of their own.
    if (name.find("_test") != std::string::npos) continue;
    std::ifstream in(path, std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (const Literal& literal : stringLiterals(source)) {
      if (!std::regex_match(literal.text, keyShape) ||
          !namespaces.contains(literal.text.substr(0, literal.text.find('.')))) {
        continue;
      }
      // The first text of a log line names the message for logging it once, and is no key.
      if (literal.before.find("logOnce(") != std::string::npos) continue;
      // A widget's object name identifies it for accessibility and tests, and is no key.
      if (literal.before.find("setObjectName(") != std::string::npos) continue;
      // A code of a server's vocabulary is matched against what the server sends, and is no key.
      if (literal.before.find("serverCode(") != std::string::npos) continue;
      found.insert(literal.text);
      const std::string where = path.lexically_relative(TESSARIA_SOURCE_DIR).string() + ":" +
                                std::to_string(literal.line) + ": " + literal.text;
      EXPECT_TRUE(tables.english.contains(literal.text)) << where << " has no English text";
      EXPECT_TRUE(tables.german.contains(literal.text)) << where << " has no German text";
    }
  }
  // The scan reads the sources: the key of a file over its read limit is among those it finds.
  EXPECT_TRUE(found.contains("error.file.tooLarge"));
}

}  // namespace
}  // namespace Tessaria
