# add_velmora_test(NAME <name> SOURCES <files...> LABELS <labels...> [LIBS <targets...>] [TIMEOUT <s>])
# Registers one Qt Test executable with ctest: headless, quiet, bounded, labelled by area.
#
# Sanitizer builds run several times slower, so their bounds grow by VELMORA_TEST_TIMEOUT_SCALE: the
# test's TIMEOUT property (which overrides ctest's --timeout) and Qt Test's per-function time-out alike.
if(NOT DEFINED VELMORA_TEST_TIMEOUT_SCALE)
    if("thread" IN_LIST VELMORA_SANITIZE)
        set(_scale 5)
    elseif(VELMORA_SANITIZE)
        set(_scale 3)
    else()
        set(_scale 1)
    endif()
    set(VELMORA_TEST_TIMEOUT_SCALE ${_scale} CACHE STRING "Factor for every test's time-outs (sanitizer builds)")
endif()

function(add_velmora_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LABELS;LIBS;ENV" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VELMORA_TEST_TIMEOUT_SCALE}")
    math(EXPR T_FUNCTION_TIMEOUT "60000 * ${VELMORA_TEST_TIMEOUT_SCALE}")
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/common)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
        LABELS "${T_LABELS}"
        TIMEOUT ${T_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${T_FUNCTION_TIMEOUT};QT_LOGGING_RULES=*.debug=false;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp;ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=ignore_noninstrumented_modules=1:halt_on_error=1;${T_ENV}")
endfunction()
