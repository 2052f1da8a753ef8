tessaria_add_bench(export SOURCES export_bench.cpp DEPS tessaria_export ZLIB::ZLIB)
