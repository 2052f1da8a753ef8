# USD crate read of a generated 1-million-triangle mesh.
tessaria_add_bench(usd SOURCES usd_bench.cpp DEPS tessaria_importers_usd)
