tessaria_add_bench(importers SOURCES importers_bench.cpp DEPS tessaria_importers_mesh ZLIB::ZLIB)
