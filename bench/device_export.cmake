# The device-model export of a library of 20 and of 200 models: time, ZIP size and the peak of
# live heap bytes, which stays flat as the library grows.
tessaria_add_bench(device_export SOURCES device_export_bench.cpp DEPS tessaria_library)
