# velmora-cli batch: bench_batch [trackers] prints the batch throughput over a fleet of simulated trackers
# at 20 ms latency with 1, 4 and 16 jobs against the ideal (jobs x the single-job rate).
if(TARGET velmora_cli AND TARGET velmora_trackersim)
    add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/bench_batch.cpp)
    target_link_libraries(bench_batch PRIVATE velmora_cli velmora_trackersim)
endif()
