// What a run killed inside writeFileAtomically (platform/files.hpp) leaves: its temporary file
// beside the file it was replacing, named "." + that file's name + ".tmp-" + 16 lower-case
// hexadecimal digits. Known by that name, such a file is removed by the next run that holds what
// keeps every other writer of the file away.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tessaria {

// The name of the file whose atomic replacement made the temporary file named `name`; none for
// any other name.
std::optional<std::string> atomicWriteTarget(std::string_view name);

// Removes from `folder` the regular files whose atomicWriteTarget `isOurs` accepts. Quiet: what
// cannot be listed or removed stays.
void removeAtomicWriteLeftovers(const std::filesystem::path& folder,
                                const std::function<bool(std::string_view)>& isOurs) noexcept;

}  // namespace Tessaria
