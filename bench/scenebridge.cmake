# PLY binary read of a generated 2-million-triangle file, against Assimp's PLY import of the same
# bytes when Assimp is installed.
tessaria_add_bench(scenebridge SOURCES scenebridge_bench.cpp DEPS tessaria_importers_mesh)
find_package(assimp QUIET)
if(assimp_FOUND)
  target_link_libraries(tessaria_bench_scenebridge PRIVATE assimp::assimp)
  target_compile_definitions(tessaria_bench_scenebridge PRIVATE TESSARIA_BENCH_ASSIMP=1)
endif()
