# Sensor plot and CSV recording per report: bench_plot [sample-profile.xml]
if(TARGET velmora_core)
    add_executable(bench_plot ${CMAKE_CURRENT_SOURCE_DIR}/bench_plot.cpp)
    target_link_libraries(bench_plot PRIVATE velmora_core)
endif()
