# GLB read of a generated 2-million-triangle textured model, against Assimp's glTF import of the
# same file when Assimp is installed.
tessaria_add_bench(gltf SOURCES gltf_bench.cpp DEPS tessaria_importers_scene)
find_package(assimp QUIET)
if(assimp_FOUND)
  target_link_libraries(tessaria_bench_gltf PRIVATE assimp::assimp)
  target_compile_definitions(tessaria_bench_gltf PRIVATE TESSARIA_BENCH_ASSIMP=1)
endif()
