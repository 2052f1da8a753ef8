tessaria_add_bench(conversion SOURCES conversion_bench.cpp DEPS tessaria_conversion)
target_compile_definitions(tessaria_bench_conversion PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The palette's colours come from the block catalog among the resources: without them every block
# would match as white and the timings would measure another search.
add_dependencies(tessaria_bench_conversion tessaria_resources)
