#include "account/views/browser_opener.hpp"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>

namespace Tessaria::AccountViews {

namespace {

// One BROWSER entry with its placeholders filled in; empty when the entry is blank.
std::vector<std::string> commandOf(std::string_view entry, const std::string& url) {
  const QStringList words = QProcess::splitCommand(QString::fromUtf8(entry.data(),
                                                                     static_cast<int>(entry.size())));
  std::vector<std::string> command;
  bool placed = false;
  for (const QString& word : words) {
    const std::string text = word.toStdString();
    std::string filled;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
        if (text[i + 1] == 's') {
          filled += url;
          placed = true;
        } else {
          filled += '%';
        }
        ++i;
      } else {
        filled += text[i];
      }
    }
    command.push_back(std::move(filled));
  }
  if (!command.empty() && !placed) command.push_back(url);
  return command;
}

}  // namespace

std::vector<std::vector<std::string>> browserCommands(std::string_view browserVariable,
                                                      const std::string& url) {
  std::vector<std::vector<std::string>> commands;
  while (true) {
    const std::size_t colon = browserVariable.find(':');
    std::vector<std::string> command = commandOf(browserVariable.substr(0, colon), url);
    if (!command.empty()) commands.push_back(std::move(command));
    if (colon == std::string_view::npos) break;
    browserVariable.remove_prefix(colon + 1);
  }
  commands.push_back({"xdg-open", url});
  return commands;
}

bool openInBrowser(const std::string& url) {
  const char* variable = std::getenv("BROWSER");
  for (const std::vector<std::string>& command :
       browserCommands(variable != nullptr ? variable : "", url)) {
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i) {
      arguments << QString::fromStdString(command[i]);
    }
    if (QProcess::startDetached(QString::fromStdString(command[0]), arguments)) return true;
  }
  return false;
}

}  // namespace Tessaria::AccountViews
