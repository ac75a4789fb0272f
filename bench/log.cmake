# Event log: bench_log writes 20,000 lines and prints the CPU time per line and its growth.
if(TARGET velmora_core)
    add_executable(bench_log ${CMAKE_CURRENT_LIST_DIR}/bench_log.cpp)
    target_link_libraries(bench_log PRIVATE velmora_core)
endif()
