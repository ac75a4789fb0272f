# Firmware upload throughput against the simulated boot loader, paced like a full-speed USB device and
# unpaced.
add_executable(bench_firmware
    ${CMAKE_CURRENT_LIST_DIR}/bench_firmware.cpp ${CMAKE_CURRENT_LIST_DIR}/bootloaderhid.h
    ${CMAKE_SOURCE_DIR}/firmware/fwloader.cpp ${CMAKE_SOURCE_DIR}/firmware/hidfwloader.cpp)
target_include_directories(bench_firmware PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bench_firmware PRIVATE velmora_trackersim velmora_link Qt::Widgets Threads::Threads)
