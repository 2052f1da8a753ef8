# The scene walk's geometry step: a 1-million-vertex, 2-million-triangle geometry read, moved to
# world space and split into soups; polygon elements fanned into triangles; a whole load of a
# 1-million-triangle crate file.
tessaria_add_bench(usd_loader SOURCES usd_loader_bench.cpp DEPS tessaria_importers_scene)
