# Device links: bench_link [commands] prints, per link, the median round trip of read commands through
# the link and over the same wire written directly (link/raw ratio), and the process's CPU while the main
# window stays connected and idle over each link (exit status 1 when that cannot be measured).
add_executable(bench_link ${CMAKE_CURRENT_LIST_DIR}/bench_link.cpp)
target_include_directories(bench_link PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_link PRIVATE velmora_core velmora_link velmora_trackersim)
