set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# Warnings and sanitizers for every target of ours, tests included.
add_library(stocksync_warnings INTERFACE)
target_compile_options(stocksync_warnings INTERFACE -Wall -Wextra)
if(STOCKSYNC_WERROR)
    target_compile_options(stocksync_warnings INTERFACE -Werror)
endif()
if(STOCKSYNC_ASAN)
    target_compile_options(stocksync_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(stocksync_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(STOCKSYNC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "STOCKSYNC_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++)")
    endif()
    # Coverage for the fuzzer everywhere; each sanitizer report ends the run as a finding.
    target_compile_options(stocksync_warnings INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    target_link_options(stocksync_warnings INTERFACE -fsanitize=address,undefined)
endif()

# The program's own code is stricter than the tests: no implicit conversions from ASCII,
# typed connections only. Linked PRIVATE so it does not reach the tests' data tables.
add_library(stocksync_common INTERFACE)
target_link_libraries(stocksync_common INTERFACE stocksync_warnings)
target_compile_definitions(stocksync_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_URL_CAST_FROM_STRING)
target_compile_options(stocksync_common INTERFACE -Wold-style-cast)

# stocksync_add_test(NAME SOURCES... [LIBS ...]): one QtTest executable registered with CTest.
function(stocksync_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE stocksync_warnings Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;LC_ALL=C.UTF-8"
        TIMEOUT 300)
endfunction()
