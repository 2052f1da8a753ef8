tessaria_add_bench(preview_build SOURCES preview_build_bench.cpp DEPS tessaria_preview)
target_compile_definitions(tessaria_bench_preview_build PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
