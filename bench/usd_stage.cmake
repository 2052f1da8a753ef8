# The USD stage's scene step: a composed 1-million-triangle mesh turned into scene geometry, with
# shared points and with a face-varying primvar that gives every corner a vertex of its own; the
# composition of a stage of 101,000 prims.
tessaria_add_bench(usd_stage SOURCES usd_stage_bench.cpp DEPS tessaria_importers_usd)
