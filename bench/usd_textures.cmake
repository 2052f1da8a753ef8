# Scene texture lookups: the repeating texel lookup of the colour rasteriser and the average
# colour of a decoded scene texture.
tessaria_add_bench(usd_textures SOURCES usd_textures_bench.cpp DEPS tessaria_importers_scene)
