# Binary FBX read of a generated 2-million-triangle model, against Assimp's FBX import of the
# same file when Assimp is installed.
tessaria_add_bench(fbx SOURCES fbx_bench.cpp DEPS tessaria_importers_scene)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(FBX_BENCH_ASSIMP QUIET IMPORTED_TARGET assimp)
endif()
if(FBX_BENCH_ASSIMP_FOUND)
  target_link_libraries(tessaria_bench_fbx PRIVATE PkgConfig::FBX_BENCH_ASSIMP)
  target_compile_definitions(tessaria_bench_fbx PRIVATE TESSARIA_BENCH_ASSIMP=1)
endif()
