// Alembic archives for the tests of the bridge and the scene-file reader, written in the layout
// of the field by tests/support/ogawa_writer.hpp; they also seed the fuzz target (the files of
// tests/fixtures/fuzz/ogawa/ hold the same bytes).
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "importers/bridge/alembic_archive.hpp"
#include "importers/bridge/ogawa_buffer.hpp"
#include "support/ogawa_writer.hpp"

namespace Tessaria::TestingSupport {

namespace abc = TestingSupport::Ogawa;
namespace Schema = TestingSupport::Ogawa::Schema;

inline abc::Object top(std::vector<abc::Object> children) {
  return {"ABC", "", {}, std::move(children)};
}

// A transform hierarchy over two meshes: a translated and rotated group holding a quad with
// indexed face-varying colours, and below it a group that does not inherit, holding a
// subdivision mesh of two triangles with uniform three-component colours; beside them a hidden
// mesh.
inline std::string hierarchyArchive() {
  using Schema::XformOp;
  const abc::Object quad =
      Schema::polyMesh("quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {4}, {0, 1, 2, 3},
                       {Schema::colors("Cd", "fvr", 4, {1, 0, 0, 1, 0, 0, 1, 1},
                                       std::vector<std::uint32_t>{0, 1, 0, 1})});
  const abc::Object pair =
      Schema::polyMesh("pair", {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0}, {3, 3}, {0, 1, 2, 0, 2, 3},
                       {Schema::colors("Cd", "uni", 3, {0, 1, 0, 0, 0, 1})}, "AbcGeom_SubD_v1");
  abc::Object hidden = Schema::polyMesh("hidden", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2});
  hidden.properties.push_back(Schema::visibility(0));
  abc::Object absolute =
      Schema::xform("absolute", {XformOp{Schema::translateOp, {0, 0, -3}}}, false, {pair});
  absolute.properties.push_back(Schema::visibility(1));
  return abc::ArchiveWriter().write(top({Schema::xform("group",
                                                       {XformOp{Schema::translateOp, {4, 0, 0}},
                                                        XformOp{Schema::rotateOp, {0, 0, 1, 90}},
                                                        XformOp{Schema::scaleOp, {2, 2, 2}}},
                                                       true, {quad, absolute}),
                                         hidden}));
}

// One pentagon under a transform of seventeen matrix ops (its values stored as an array) and a
// name and metadata too long for one-byte sizes and the metadata index.
inline std::string longNamesArchive() {
  std::vector<Schema::XformOp> ops;
  for (int i = 0; i < 17; ++i) {
    ops.push_back({Schema::matrixOp, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0, 0, 1}});
  }
  abc::Object mesh = Schema::polyMesh(
      std::string(300, 'n'), {0, 0, 0, 2, 0, 0, 3, 1, 0, 1, 2, 0, -1, 1, 0}, {5}, {0, 1, 2, 3, 4});
  mesh.metaData += ";note=" + std::string(300, 'm');
  mesh.properties[0].properties[1].metaData += ";" + std::string(280, 'k') + "=v";
  return abc::ArchiveWriter().write(top({Schema::xform("matrices", ops, true, {mesh})}));
}

// An archive's bytes opened with the reader of its layout, kept together.
struct OpenedArchive {
  explicit OpenedArchive(std::string archiveBytes)
      : bytes(std::move(archiveBytes)),
        buffer(bytes.data(), bytes.size()),
        stream(&buffer),
        archive(stream),
        reader(archive) {}
  std::string bytes;
  OgawaBuffer buffer;
  std::istream stream;
  Tessaria::Ogawa::Archive archive;
  Alembic::ArchiveReader reader;
};

inline std::vector<std::pair<std::string, std::string>> sampleArchives() {
  return {{"hierarchy.abc", hierarchyArchive()}, {"long_names.abc", longNamesArchive()}};
}

}  // namespace Tessaria::TestingSupport
