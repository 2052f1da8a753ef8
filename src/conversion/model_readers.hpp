// The reader table of the conversion: the reader of each model format that hands over triangle
// records (every format but STL, which takes the geometry road, and function files). The
// application owns one table and hands it down to the conversions and the preview's model cache;
// a reader that lives above the conversion or comes later is added to it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/conversion_config.hpp"
#include "core/triangle_soup.hpp"
#include "platform/error.hpp"

namespace Tessaria::ModelExportService {

// A format whose reader this build does not have: "convert.formatUnavailable" with the input
// kind (inputKindName).
class FormatUnavailable : public Error {
 public:
  explicit FormatUnavailable(std::string kind) : Error("convert.formatUnavailable", {kind}) {}
};

// A reader of one format: the records of the file at the path, or the reader's errors.
using ModelReader = std::function<std::vector<TriangleSoup>(const std::filesystem::path&)>;

class ModelReaderTable {
 public:
  // The readers this build has: glb, gltf, off, amf, x3d, obj (an OBJ file whose own parser finds
  // no geometry gets a second reading through the import bridge), threeMF, fbx with the
  // conversion's FBX limits, ply, and the platform's scene reader for usd and sceneFile (it
  // records the scene and the files it refers to, and hands Blender, 3DS, Alembic and the Collada
  // files it cannot open to the import bridge).
  ModelReaderTable();
  ModelReaderTable(const ModelReaderTable&) = delete;
  ModelReaderTable& operator=(const ModelReaderTable&) = delete;

  // Sets the reader of the format, replacing the one there. Safe from any thread.
  void add(InputSource::Kind kind, ModelReader reader);
  // Runs the reader of the format (taken out of the table under its lock, so a reader may run
  // on several threads at once). Throws the reader's errors, or FormatUnavailable for a format
  // without a reader.
  std::vector<TriangleSoup> read(InputSource::Kind kind, const std::filesystem::path& url) const;

 private:
  mutable std::mutex mutex_;
  std::map<InputSource::Kind, ModelReader> readers_;
};

}  // namespace Tessaria::ModelExportService
