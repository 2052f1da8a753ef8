// Opens a web page in the user's browser: the commands the BROWSER variable names, in order,
// then the desktop's xdg-open.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Tessaria::AccountViews {

// The commands to try for `url`, each as a program and its arguments, without a shell. BROWSER
// holds commands separated by ':'; in each, "%s" stands for the address and "%%" for a percent
// sign, and without "%s" the address is the last argument. xdg-open comes last.
std::vector<std::vector<std::string>> browserCommands(std::string_view browserVariable,
                                                      const std::string& url);

// Starts the first command that can be started, detached from the program; false when none
// could (no BROWSER command and no xdg-open).
bool openInBrowser(const std::string& url);

}  // namespace Tessaria::AccountViews
