# The movie render tool: the export engine's movie path on a fixed 1080p design (the benchmark
# design of src/tools/render/).
add_executable(movie_render_tool MovieRenderTool.cpp)
target_link_libraries(movie_render_tool PRIVATE tavrello_bench_design tavrello_export Qt6::Gui Qt6::Concurrent)
