# Start-up of the program to its first painted window (spawns the program itself).
tessaria_add_bench(app_start SOURCES app_start_bench.cpp DEPS)
add_dependencies(tessaria_bench_app_start tessaria)
target_compile_definitions(tessaria_bench_app_start PRIVATE
  TESSARIA_APP_EXECUTABLE="$<TARGET_FILE:tessaria>")
