// Small readers of meshes for the tests of the meshing folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/mesh_data.hpp"

namespace tessaria::testing_support {

// The submesh keys in order.
inline std::vector<std::string> keysOf(const MeshData& mesh) {
  std::vector<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.push_back(submesh.materialKey.text());
  return keys;
}

// Whether two meshes hold the same arrays and submeshes.
inline bool sameMesh(const MeshData& a, const MeshData& b) {
  return a.positions == b.positions && a.normals == b.normals && a.uvs == b.uvs &&
         a.submeshes == b.submeshes;
}

// The quads of a submesh, each as the first of its four vertex indices.
inline std::vector<std::uint32_t> quadStarts(const MeshData::Submesh& submesh) {
  std::vector<std::uint32_t> starts;
  for (std::size_t e = 0; e + 6 <= submesh.indices.size(); e += 6)
    starts.push_back(submesh.indices[e]);
  return starts;
}

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tessaria-meshing-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Writes the bytes to the relative path (folders made as needed) and returns the full path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessaria::testing_support
