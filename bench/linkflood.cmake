# Device links under floods: bench_linkflood prints the resident size before, at its peak during and after
# a 300 MB relay line without a line feed, and a million table rows over the relay and the serial link,
# next to the target (within 50 MB of the start); it fails when a figure is beyond it.
add_executable(bench_linkflood ${CMAKE_CURRENT_LIST_DIR}/bench_linkflood.cpp)
target_include_directories(bench_linkflood PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_linkflood PRIVATE velmora_link velmora_trackersim)
