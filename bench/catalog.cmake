tessaria_add_bench(catalog SOURCES catalog_bench.cpp DEPS tessaria_catalog)
