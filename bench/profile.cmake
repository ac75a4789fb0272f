# Profile reader: bench_profile [sample-profile.xml] prints reader time / bare XML pass and memory per
# 1,000 parameters for generated profiles of 100, 1,000 and 10,000 commands.
if(TARGET velmora_profilegen)
    add_executable(bench_profile ${CMAKE_CURRENT_SOURCE_DIR}/bench_profile.cpp)
    target_link_libraries(bench_profile PRIVATE velmora_profile velmora_profilegen)
    target_compile_definitions(bench_profile PRIVATE
        VELMORA_SAMPLE_PROFILE="${CMAKE_SOURCE_DIR}/resources/profiles/cmdprofile.xml")
endif()
