# Inflation of region chunks, LevelDB blocks and ZIP entries by zlib, libdeflate and ISA-L next to
# the inflate interface.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_ISAL REQUIRED IMPORTED_TARGET libisal)
tessaria_add_bench(compression SOURCES compression_bench.cpp
  DEPS tessaria_platform tessaria_worlds_bedrock tessaria_worlds_leveldb ZLIB::ZLIB
       PkgConfig::LIBDEFLATE PkgConfig::BENCH_ISAL)
target_compile_definitions(tessaria_bench_compression PRIVATE
  TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
