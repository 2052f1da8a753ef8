# Alembic read through the import bridge of a generated archive of 980,000 triangles (a grid of
# quads under a transform).
tessaria_add_bench(alembic SOURCES alembic_bench.cpp DEPS tessaria_importers_bridge)
