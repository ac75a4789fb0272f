# Sensor view and parameter files: bench_sensors [sample-profile.xml] [large-profile.xml]
if(TARGET velmora_core AND TARGET velmora_profilegen AND TARGET velmora_trackersim)
    add_executable(bench_sensors ${CMAKE_CURRENT_SOURCE_DIR}/bench_sensors.cpp)
    target_link_libraries(bench_sensors PRIVATE velmora_core velmora_profilegen velmora_trackersim)
endif()
