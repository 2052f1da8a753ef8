tessaria_add_bench(preview SOURCES preview_bench.cpp DEPS tessaria_preview)
