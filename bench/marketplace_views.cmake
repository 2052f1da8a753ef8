# The home screen's grid of 60 marketplace models with their covers: first paint and covers landing.
tessaria_add_bench(marketplace_views SOURCES marketplace_views_bench.cpp DEPS tessaria_marketplace_views)
