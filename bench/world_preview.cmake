tessaria_add_bench(world_preview SOURCES world_preview_bench.cpp
  DEPS tessaria_worlds_preview tessaria_preview tessaria_conversion)
target_compile_definitions(tessaria_bench_world_preview PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
