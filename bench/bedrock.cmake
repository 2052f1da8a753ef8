tessaria_add_bench(bedrock SOURCES bedrock_bench.cpp DEPS tessaria_bedrock)
