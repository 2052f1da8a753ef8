tessaria_add_bench(obj SOURCES obj_bench.cpp DEPS tessaria_importers_mesh)
# Assimp's OBJ import of the same file, in the same run, when the package is installed.
find_package(assimp QUIET)
if(assimp_FOUND)
  target_compile_definitions(tessaria_bench_obj PRIVATE TESSARIA_BENCH_ASSIMP=1)
  target_link_libraries(tessaria_bench_obj PRIVATE assimp::assimp)
endif()
