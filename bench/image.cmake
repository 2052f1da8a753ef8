# Decoding a model's texture: the blob's RGB PNG, the same pixels as an RGBA PNG and as a JPEG.
tessaria_add_bench(image SOURCES image_bench.cpp DEPS tessaria_platform)
target_compile_definitions(tessaria_bench_image PRIVATE TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
