# Convert & Save at 380 from the size step's grid until the saved model's detail shows.
tessaria_add_bench(save SOURCES save_bench.cpp DEPS tessaria_library_views tessaria_library tessaria_preview)
target_compile_definitions(tessaria_bench_save PRIVATE TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
