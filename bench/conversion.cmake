tessaria_add_bench(conversion SOURCES conversion_bench.cpp DEPS tessaria_conversion)
target_compile_definitions(tessaria_bench_conversion PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

tessaria_add_bench(conversion_side_by_side SOURCES conversion_side_by_side_bench.cpp
  DEPS tessaria_conversion)
target_compile_definitions(tessaria_bench_conversion_side_by_side PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
