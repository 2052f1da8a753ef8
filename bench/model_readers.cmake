# The text model readers on a generated sphere written as other tools write it (nine significant
# digits, exponents) and with short decimals, on one thread and on all cores, against Assimp's
# import of the same files when Assimp is installed.
tessaria_add_bench(model_readers SOURCES model_readers_bench.cpp DEPS tessaria_importers_mesh tessaria_importers_scene)
find_package(assimp QUIET)
if(assimp_FOUND)
  target_link_libraries(tessaria_bench_model_readers PRIVATE assimp::assimp)
  target_compile_definitions(tessaria_bench_model_readers PRIVATE TESSARIA_BENCH_ASSIMP=1)
endif()
