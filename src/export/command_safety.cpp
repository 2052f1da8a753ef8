#include "export/command_safety.hpp"

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"
#include "export/json_nesting.hpp"
#include "nbt/snbt.hpp"

namespace Tessaria {
namespace {

// Deeper block-entity trees than the binary reader allows are not data this program wrote.
constexpr int maxTreeDepth = 512;
// JSON text inside a string is parsed up to this nesting; deeper text is only searched for the
// names of the actions.
constexpr int maxTextJSONDepth = 64;

// The click actions that run a command, suggest one, or open a dialog (whose actions may run
// commands).
constexpr std::string_view commandActions[] = {"run_command", "suggest_command", "show_dialog"};

bool runsCommands(std::string_view action) {
  return std::find(std::begin(commandActions), std::end(commandActions), action) !=
         std::end(commandActions);
}

[[noreturn]] void refuse(const V3i& cell) {
  throw MinecraftNBTError::unsupportedLocalized("worldError.export.clickCommand",
                                                {cell.x, cell.y, cell.z});
}

void checkJSON(const nlohmann::json& value, const V3i& cell) {
  if (value.is_object()) {
    for (const char* key : {"click_event", "clickEvent"}) {
      const auto found = value.find(key);
      if (found == value.end() || !found->is_object()) continue;
      const auto action = found->find("action");
      if (action != found->end() && action->is_string() &&
          runsCommands(action->get_ref<const std::string&>())) {
        refuse(cell);
      }
    }
    for (const auto& [key, member] : value.items()) checkJSON(member, cell);
  } else if (value.is_array()) {
    for (const auto& element : value) checkJSON(element, cell);
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text with every \u escape of an ASCII character read as that character, as a lenient
// reader reads it.
std::string withASCIIEscapesRead(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int value = text[i] == '\\' && i + 5 < text.size() && text[i + 1] == 'u' ? 0 : -1;
    for (std::size_t k = 2; k < 6 && value >= 0; ++k) {
      const int digit = hexDigit(text[i + k]);
      value = digit < 0 ? -1 : value * 16 + digit;
    }
    if (value >= 0 && value < 0x80) {
      out.push_back(static_cast<char>(value));
      i += 5;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void checkString(std::string_view text, const V3i& cell) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || (text[start] != '{' && text[start] != '[')) return;
  if (jsonNestingWithin(text, maxTextJSONDepth)) {
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_discarded()) {
      checkJSON(parsed, cell);
      return;
    }
  }
  // Text that the strict parser does not take may still be a component to a lenient reader (and
  // to the game), so it must not name such an action anywhere.
  const std::string read = withASCIIEscapesRead(text);
  for (const std::string_view action : commandActions) {
    if (read.find(action) != std::string::npos) refuse(cell);
  }
}

void checkValue(const JavaNBT& value, const V3i& cell, int depth);

void checkCompound(const JavaNBTCompound& compound, const V3i& cell, int depth) {
  if (depth > maxTreeDepth) throw MinecraftNBTError::malformed();
  for (const char* key : {"click_event", "clickEvent"}) {
    const JavaNBT* event = compound.find(key);
    if (event == nullptr) continue;
    if (const JavaNBTCompound* fields = event->compoundValue()) {
      const auto action = fields->stringValue("action");
      if (action != nullptr && runsCommands(*action)) refuse(cell);
    }
  }
  for (const JavaNBTCompound::Entry& entry : compound) checkValue(entry.value, cell, depth + 1);
}

void checkValue(const JavaNBT& value, const V3i& cell, int depth) {
  if (const JavaNBTCompound* compound = value.compoundValue()) {
    checkCompound(*compound, cell, depth);
  } else if (const auto list = value.listValue()) {
    if (depth > maxTreeDepth) throw MinecraftNBTError::malformed();
    for (const JavaNBT& element : *list) checkValue(element, cell, depth + 1);
  } else if (const auto text = value.stringValue()) {
    checkString(*text, cell);
  }
}

}  // namespace

void checkPlaceableBlockEntity(const JavaNBTCompound& data, const V3i& cell) {
  checkCompound(data, cell, 0);
}

std::string commandSNBT(const JavaNBTCompound& compound) {
  const std::string text = snbtText(compound);
  std::string out;
  out.reserve(text.size());
  static constexpr char hex[] = "0123456789abcdef";
  const auto escape = [&out](unsigned scalar) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(scalar >> shift) & 0xF]);
  };
  // These characters can only stand inside quoted strings of the SNBT text, where \u escapes are
  // read back as the same characters.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
    const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0U;
    if (byte == 0x7F) {
      escape(0x7F);
    } else if (startsC1Control(text, i)) {
      escape(next);
      ++i;
    } else if (startsLineSeparator(text, i)) {
      escape(0x2028U + (third - 0xA8U));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void checkCommandLine(std::string_view line) {
  if (line.find_first_of("\n\r") != std::string_view::npos) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.export.lineBreak");
  }
}

}  // namespace Tessaria
