# The single-file mesh readers (STL, ASCII PLY, OFF, X3D, AMF, 3MF) on generated grids, against
# Assimp's import of the same files when Assimp is installed.
tessaria_add_bench(mesh_formats SOURCES mesh_formats_bench.cpp DEPS tessaria_importers_mesh)
find_package(assimp QUIET)
if(assimp_FOUND)
  target_link_libraries(tessaria_bench_mesh_formats PRIVATE assimp::assimp)
  target_compile_definitions(tessaria_bench_mesh_formats PRIVATE TESSARIA_BENCH_ASSIMP=1)
endif()
