# My Models over 1,000 records: first paint, covers landing after it, a scroll step with no cover
# cached, one cover's decode, and the filter per keystroke.
tessaria_add_bench(library_views SOURCES library_views_bench.cpp DEPS tessaria_library_views)
