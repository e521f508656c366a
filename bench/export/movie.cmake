# The movie render tool: the export engine's movie path on a fixed 1080p design.
add_executable(movie_render_tool MovieRenderTool.cpp BenchProject.cpp BenchProject.h)
target_link_libraries(movie_render_tool PRIVATE tavrello_export Qt6::Gui Qt6::Concurrent)
