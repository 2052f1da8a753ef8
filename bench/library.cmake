tessaria_add_bench(library SOURCES library_bench.cpp DEPS tessaria_library)
