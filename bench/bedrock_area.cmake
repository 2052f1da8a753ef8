# The Bedrock area read for the placement preview on a written test world.
tessaria_add_bench(bedrock_area SOURCES bedrock_area_bench.cpp DEPS tessaria_worlds_bedrock)
