# Fuzz build (-DCORVO_FUZZ=ON, clang): every target compiles with coverage instrumentation, AddressSanitizer
# and UndefinedBehaviorSanitizer; only the libraries the fuzz targets need are built.
#
# corvo_add_fuzzer(NAME name SOURCES files... LIBS targets...)
# A libFuzzer program with its seed corpus in fuzz/seeds/<name> beside its sources. The test of the same
# name runs it for CORVO_FUZZ_SECONDS; what it finds besides the seeds goes to <build>/fuzz-corpus/<name>.

set(CORVO_FUZZ_SECONDS 20 CACHE STRING "How long the test command runs each fuzz target")

if(CORVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz build needs clang (libFuzzer): -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

function(corvo_add_fuzzer)
    cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT CORVO_FUZZ)
        return()
    endif()
    add_executable(${F_NAME} ${F_SOURCES})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz)
    target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME})
    set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds/${F_NAME})
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/fuzz$")
        set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/${F_NAME})
    endif()
    add_test(NAME ${F_NAME}
        COMMAND sh -c "mkdir -p '${corpus}' && exec '$<TARGET_FILE:${F_NAME}>' -max_total_time=${CORVO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 '${corpus}' '${seeds}'")
    set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 600 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/fuzz/lsan-qt.supp")
endfunction()
