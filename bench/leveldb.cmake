# The LevelDB reader against Debian's LevelDB on the same snappy database, made at start.
find_package(leveldb CONFIG REQUIRED)
tessaria_add_bench(leveldb SOURCES leveldb_bench.cpp DEPS tessaria_worlds_leveldb leveldb::leveldb)
