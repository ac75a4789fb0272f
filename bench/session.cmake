# Parameter session without a window: bench_session [rounds] prints, per link, the session's cost per read
# of the sample profile against the link's bare round trip.
if(TARGET velmora_engine AND TARGET velmora_trackersim)
    add_executable(bench_session ${CMAKE_CURRENT_LIST_DIR}/bench_session.cpp)
    target_link_libraries(bench_session PRIVATE velmora_engine velmora_trackersim)
endif()
