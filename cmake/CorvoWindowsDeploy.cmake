# The deployable folder of a Windows program built with the MinGW Qt SDK: `cmake --install` puts the
# program into the install prefix and completes the folder with windows-deploy.py (Qt DLLs, plugins,
# QML modules, MinGW runtime DLLs), so that it starts on a Windows with nothing else installed.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(CORVO_MINGW_OBJDUMP i686-w64-mingw32-objdump REQUIRED)

# corvo_windows_deploy(<target> QML_SOURCES <folders...>)
function(corvo_windows_deploy target)
    cmake_parse_arguments(D "" "" "QML_SOURCES" ${ARGN})
    # The SDK root: lib/cmake/Qt5 lies three levels below it.
    get_filename_component(sdk "${Qt5_DIR}/../../.." ABSOLUTE)
    # The runtime DLLs live beside the compiler's own libraries and in the target's lib folder.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                    OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(compiler_runtime "${libstdcxx}" DIRECTORY)
    set(runtime_dirs "${compiler_runtime}" /usr/i686-w64-mingw32/lib)

    set(script "${PROJECT_SOURCE_DIR}/cmake/windows-deploy.py")
    set(args --dest "\${CMAKE_INSTALL_PREFIX}" --program "$<TARGET_FILE_NAME:${target}>" --sdk "${sdk}"
             --objdump "${CORVO_MINGW_OBJDUMP}")
    foreach(dir IN LISTS runtime_dirs)
        list(APPEND args --runtime-dir "${dir}")
    endforeach()
    foreach(dir IN LISTS D_QML_SOURCES)
        list(APPEND args --qml-source "${dir}")
    endforeach()
    list(JOIN args "\" \"" quoted)

    install(TARGETS ${target} RUNTIME DESTINATION .)
    install(CODE "execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${script}\" \"${quoted}\"
                                  COMMAND_ERROR_IS_FATAL ANY)")
endfunction()
