# Parameter file comparison: bench_compare [runs] prints the comparison of two 1,000-command files
# against reading them, next to the 50 ms target.
if(TARGET velmora_engine AND TARGET velmora_profilegen)
    add_executable(bench_compare ${CMAKE_CURRENT_LIST_DIR}/bench_compare.cpp)
    target_link_libraries(bench_compare PRIVATE velmora_engine velmora_profilegen)
endif()
