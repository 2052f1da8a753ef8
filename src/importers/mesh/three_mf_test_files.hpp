// 3MF packages for the tests and the fuzz loop: model parts written from pieces, zipped with the
// relationships part.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "importers/mesh/importers_test_support.hpp"

namespace Tessaria::TestingSupport {

inline const std::string coreNamespace =
    "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
inline const std::string productionNamespace =
    "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";

inline std::string relationships(const std::string& target = "/3D/3dmodel.model") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Target=\"" +
         target +
         "\" Id=\"rel0\" "
         "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
}

// A model part: `attributes` go on the root, `resources` and `build` inside.
inline std::string modelPart(const std::string& resources, const std::string& build,
                             const std::string& attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xmlns=\"" +
         coreNamespace + "\" xmlns:p=\"" + productionNamespace + "\"" + attributes +
         "><resources>" + resources + "</resources><build>" + build + "</build></model>";
}

// A mesh object of one triangle (0,0,0) (1,0,0) (0,1,0), or with the given triangle markup.
inline std::string triangleObject(
    int id, const std::string& attributes = "",
    const std::string& triangles = "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>") {
  return "<object id=\"" + std::to_string(id) + "\" type=\"model\"" + attributes +
         "><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
         "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles>" +
         triangles + "</triangles></mesh></object>";
}

inline std::string package(const std::string& model,
                           std::vector<TestingSupport::ZipEntry> extra = {}) {
  std::vector<TestingSupport::ZipEntry> entries{{"_rels/.rels", relationships()},
                                                 {"3D/3dmodel.model", model}};
  for (auto& entry : extra) entries.push_back(std::move(entry));
  return TestingSupport::zipArchive(entries);
}

// Two base materials, a mesh object coloured by them, an assembly that uses it twice (scaled and
// moved), and a build item that moves the assembly: four triangles in all.
inline std::string assemblyPackage() {
  const std::string resources =
      "<basematerials id=\"5\"><base name=\"red\" displaycolor=\"#FF0000\"/>"
      "<base name=\"blue\" displaycolor=\"#0000FFFF\"/></basematerials>" +
      triangleObject(1, " pid=\"5\" pindex=\"0\"",
                     "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"
                     "<triangle v1=\"0\" v2=\"2\" v3=\"1\" pid=\"5\" p1=\"1\"/>") +
      "<object id=\"2\" type=\"model\"><components>"
      "<component objectid=\"1\"/>"
      "<component objectid=\"1\" transform=\"2 0 0 0 2 0 0 0 2 0 0 5\"/>"
      "</components></object>";
  return package(
      modelPart(resources, "<item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 10 0 0\"/>"));
}

}  // namespace Tessaria::TestingSupport
