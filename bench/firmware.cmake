# Firmware upload throughput against the simulated boot loader, paced like a full-speed USB device and
# unpaced.
add_executable(bench_firmware
    ${CMAKE_CURRENT_LIST_DIR}/bench_firmware.cpp ${CMAKE_CURRENT_LIST_DIR}/bootloaderhid.h)
target_link_libraries(bench_firmware PRIVATE velmora_firmware velmora_trackersim Qt::Widgets Threads::Threads)
