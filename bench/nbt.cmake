tessaria_add_bench(nbt SOURCES nbt_bench.cpp DEPS tessaria_nbt)
