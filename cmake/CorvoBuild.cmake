# Build conventions shared by every target of the project.

set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Qml Quick RemoteObjects QuickCompiler Test QuickTest)

# Sanitizer build (-DCORVO_SANITIZE=ON): AddressSanitizer and UndefinedBehaviorSanitizer, any finding ends
# the process. Target sanitized_tests builds the library tests (unit and multi-process), which carry the
# CTest label "sanitized"; the rest of the tree is configured but not built by it.
option(CORVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CORVO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    add_custom_target(sanitized_tests)
endif()

# Warnings are errors-in-waiting: every target of ours compiles with them and stays warning-free.
function(corvo_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                             -Wold-style-cast -Wcast-align -Woverloaded-virtual)
    target_compile_definitions(${target} PRIVATE QT_DEPRECATED_WARNINGS)
    if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # MinGW's GCC 12 reports -Wrestrict false positives inside std::string concatenation (GCC bug 105329).
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The logging macros index into their literal on purpose ("literal" + offset).
        target_compile_options(${target} PRIVATE -Wno-string-plus-int)
    endif()
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
endfunction()

# corvo_add_test(NAME name SOURCES files... LIBS targets... [LINUX_ONLY])
# One test executable registered with CTest. GUI-less tests run on the offscreen platform.
# The Windows build runs its tests under wine (scripts/wine-test-run.sh) and leaves out those that need a
# display (label "gui") and those marked LINUX_ONLY (POSIX calls, the platform stand-in, host tools).
function(corvo_add_test)
    cmake_parse_arguments(T "LINUX_ONLY" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    if(NOT CORVO_BUILD_TESTS)
        return()
    endif()
    if(WIN32 AND (T_LINUX_ONLY OR "gui" IN_LIST T_LABELS))
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    corvo_target_defaults(${T_NAME})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENVIRONMENT}")
    if(T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
    endif()
    # Windows on the one test display take the keyboard focus from each other: one test at a time.
    if("gui" IN_LIST T_LABELS)
        set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK corvo-display-keyboard)
    endif()
    if(CORVO_SANITIZE AND CMAKE_CURRENT_SOURCE_DIR MATCHES "/libs/" AND NOT T_LABELS MATCHES "gui|wine")
        add_dependencies(sanitized_tests ${T_NAME})
        set_property(TEST ${T_NAME} APPEND PROPERTY LABELS sanitized)
    endif()
endfunction()

# corvo_add_benchmark(NAME name SOURCES files... LIBS targets...)
# A benchmark program; `cmake --build . --target bench` builds and runs them all.
function(corvo_add_benchmark)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
    if(NOT CORVO_BUILD_BENCHMARKS)
        return()
    endif()
    add_executable(${B_NAME} ${B_SOURCES})
    corvo_target_defaults(${B_NAME})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
    add_custom_target(run_${B_NAME} COMMAND ${B_NAME} ${B_ARGS} DEPENDS ${B_NAME} USES_TERMINAL)
    add_dependencies(bench run_${B_NAME})
endfunction()
