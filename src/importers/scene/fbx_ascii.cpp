// ASCII FBX files: a brace check over the whole text, then the number lists of each
// "Geometry:" block found by plain text search, triangulated in the file's own coordinates.
#include <charconv>
#include <limits>

#include "importers/scene/fbx_loader.hpp"

namespace tessaria::FBXLoader {
namespace {

constexpr std::size_t maxTokenBytes = 128;

std::vector<std::string_view> asciiBlocks(std::string_view name, std::string_view text,
                                          Budget& budget) {
  const std::string pattern = std::string(name) + ":";
  std::vector<std::string_view> blocks;
  std::size_t from = 0;
  for (;;) {
    const std::size_t match = text.find(pattern, from);
    if (match == std::string_view::npos) break;
    const std::size_t open = text.find('{', match + pattern.size());
    if (open == std::string_view::npos) break;
    std::int64_t count = 0;
    std::size_t close = std::string_view::npos;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '{') {
        ++count;
      } else if (text[i] == '}') {
        if (count == 1) {
          close = i;
          break;
        }
        --count;
      }
    }
    if (close == std::string_view::npos) break;
    budget.enterNode(1);
    blocks.push_back(text.substr(open, close - open + 1));
    from = close + 1;
  }
  return blocks;
}

std::optional<std::string_view> asciiArrayText(std::string_view name, std::string_view block) {
  const std::size_t at = block.find(std::string(name) + ":");
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t values = block.find("a:", at + name.size() + 1);
  if (values == std::string_view::npos) return std::nullopt;
  const std::size_t start = values + 2;
  const std::size_t end = block.find('}', start);
  return block.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

constexpr bool isNumberByte(char c) noexcept {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// A decimal real spanning the whole token: optional sign, digits, optional fraction and exponent
// (no "inf", "nan" or hexadecimal forms can occur: the token holds only number bytes).
bool parseReal(std::string_view token, double& value) noexcept {
  std::string_view body = token;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') return false;
  const auto [end, error] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  return error == std::errc() && end == body.data() + body.size();
}

bool parseInt32(std::string_view token, std::int32_t& value) noexcept {
  std::string_view body = token;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') return false;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  return error == std::errc() && end == body.data() + body.size();
}

template <class T>
std::vector<T> scanNumberList(std::string_view values, Budget& budget) {
  constexpr std::int64_t cost = std::is_same_v<T, double> ? 16 : 8;
  const std::int64_t cap = budget.limits.arrayBytes / static_cast<std::int64_t>(sizeof(T));
  std::vector<T> out;
  char token[maxTokenBytes];
  std::size_t length = 0;
  const auto flush = [&] {
    if (length == 0) return;
    T value{};
    const std::string_view text(token, length);
    bool parsed;
    if constexpr (std::is_same_v<T, double>)
      parsed = parseReal(text, value);
    else
      parsed = parseInt32(text, value);
    if (!parsed) throwCorrupt("ASCII-Zahl");
    if (static_cast<std::int64_t>(out.size()) >= cap || budget.parserBytes < cost)
      throwImportLimit();
    budget.parserBytes -= cost;
    out.push_back(value);
    length = 0;
  };
  for (const char c : values) {
    if (isNumberByte(c)) {
      if (length == maxTokenBytes) throwImportLimit();
      token[length++] = c;
    } else {
      flush();
    }
  }
  flush();
  return out;
}

}  // namespace

void checkASCIIStructure(std::string_view text, std::int64_t maxDepth) {
  enum class State { plain, comment, string };
  State state = State::plain;
  bool escaped = false;
  std::int64_t depth = 0;
  for (const char c : text) {
    switch (state) {
      case State::comment:
        if (c == '\r' || c == '\n') state = State::plain;
        break;
      case State::string:
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          state = State::plain;
        break;
      case State::plain:
        if (c == '"') {
          state = State::string;
        } else if (c == ';') {
          state = State::comment;
        } else if (c == '{') {
          if (depth == maxDepth) throwImportLimit();
          ++depth;
        } else if (c == '}') {
          if (depth == 0) throwCorrupt("ASCII-Klammern");
          --depth;
        }
        break;
    }
  }
  if (depth != 0 || state == State::string) throwCorrupt("ASCII-Klammern");
}

std::vector<GLBLoader::PrimitiveSoup> readASCIIGeometry(std::string_view text,
                                                        const std::filesystem::path& file,
                                                        Budget& budget) {
  const std::optional<GLBLoader::TextureImage> texture = fallbackTexture(file, budget);
  checkASCIIStructure(text, budget.limits.depth);
  std::vector<std::string_view> blocks = asciiBlocks("Geometry", text, budget);
  if (blocks.empty()) blocks.push_back(text);
  std::vector<GLBLoader::PrimitiveSoup> soups;
  for (const std::string_view block : blocks) {
    const auto vertexText = asciiArrayText("Vertices", block);
    if (!vertexText) continue;
    const auto indexText = asciiArrayText("PolygonVertexIndex", block);
    if (!indexText) continue;
    const std::vector<double> vertices = scanNumberList<double>(*vertexText, budget);
    const std::vector<std::int32_t> indices = scanNumberList<std::int32_t>(*indexText, budget);
    std::optional<std::vector<double>> uvs;
    std::optional<std::vector<std::int32_t>> uvIndices;
    if (const auto uvText = asciiArrayText("UV", block))
      uvs = scanNumberList<double>(*uvText, budget);
    if (const auto uvIndexText = asciiArrayText("UVIndex", block))
      uvIndices = scanNumberList<std::int32_t>(*uvIndexText, budget);
    Triangulation mesh = triangulatePolygons(
        budget, vertices, indices,
        uvs ? std::optional<std::span<const double>>(*uvs) : std::nullopt,
        uvIndices ? std::optional<std::span<const std::int32_t>>(*uvIndices) : std::nullopt,
        identityMatrix);
    GLBLoader::PrimitiveSoup soup;
    soup.positions = std::move(mesh.positions);
    soup.indices = std::move(mesh.indices);
    soup.texcoords = std::move(mesh.texcoords);
    soup.baseColor = texture ? texture->averageColor : defaultImportColor;
    if (texture && soup.texcoords) soup.baseColorTexture = texture;
    if (texture) soup.baseColorTextureTransform = {{0, 1}, {1, -1}, 0};
    soup.alphaMode = GLBLoader::AlphaMode::legacy;
    soup.alphaCutoff = 0.5f;
    soups.push_back(std::move(soup));
  }
  return soups;
}

}  // namespace tessaria::FBXLoader
