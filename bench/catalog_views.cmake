# The block pickers: the option list per keystroke and the first paint of the whole catalog's grid.
tessaria_add_bench(catalog_views SOURCES catalog_views_bench.cpp DEPS tessaria_catalog_views)
