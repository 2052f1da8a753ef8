# The window's resident memory on the road (size preview, save, world preview, closed) under Xvfb.
tessaria_add_bench(road_memory SOURCES road_memory_bench.cpp
  DEPS tessaria_app)
target_compile_definitions(tessaria_bench_road_memory PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
