# Parameter engine: bench_engine [parameters-per-command] prints the connect-to-last-editor time per read
# against the bare relay round trip for generated profiles of 50, 200 and 1,000 commands, the time to build
# the three modes' pages for 1,000 commands, and peak memory.
if(TARGET velmora_core AND TARGET velmora_profilegen AND TARGET velmora_trackersim)
    add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/bench_engine.cpp)
    target_link_libraries(bench_engine PRIVATE velmora_core velmora_profilegen velmora_trackersim)
endif()
