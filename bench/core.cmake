tessaria_add_bench(core SOURCES core_bench.cpp DEPS tessaria_core)
