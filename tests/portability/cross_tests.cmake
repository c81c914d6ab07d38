# The cross builds' tests (Windows x86-64 under Wine, aarch64 Linux under qemu): the same bits as the
# native build, proven on the other machines. Only what says so is built: the literal comparison of
# the renderer, the portable math, and the module loaded from its plug-in folder rendering the
# reference scenes. The test programs are left out of the default build (`make windows` builds the
# module alone) and built by `make windows-test` and `make arm64`.

# GoogleTest from Debian's sources, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: the cross compilers warn about it where the native build uses Debian's compiled library
# (GCC 12's -Wrestrict on gtest.cc, a false alarm).
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)

set(NIGHTDUST_CROSS_TESTS render_tests host_tests portability_tests)

function(nightdust_cross_test target)
    add_executable(${target} EXCLUDE_FROM_ALL ${ARGN})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(${target} PRIVATE nightdust_plugin nightdust_host GTest::gtest GTest::gtest_main)
    add_dependencies(${target} Nightdust)
    target_compile_definitions(${target} PRIVATE
        NIGHTDUST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        NIGHTDUST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    if(WIN32)
        # Under Wine, in a prefix of this build's own, without a display and bounded in time.
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR
            "${CMAKE_SOURCE_DIR}/cmake/run-under-wine.sh;${CMAKE_BINARY_DIR}/wine-prefix")
    endif()
endfunction()

nightdust_cross_test(render_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/render/literal_comparison_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/render/literal_sample.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/render/quiet_console.cpp)
nightdust_cross_test(host_tests ${CMAKE_CURRENT_SOURCE_DIR}/host/portable_math_test.cpp)
file(GLOB portability_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/portability/*.cpp)
nightdust_cross_test(portability_tests ${portability_sources})

# Under emulation every sample costs several times more: the literal comparison runs its random
# scenes, the seam and lighting checks stay with the native suite.
set(NIGHTDUST_CROSS_RENDER_FILTER "LiteralComparison.TheRendererGivesTheLiteral*"
    CACHE STRING "The literal comparison tests run under emulation (a GoogleTest filter)")
add_test(NAME render_tests COMMAND render_tests --gtest_filter=${NIGHTDUST_CROSS_RENDER_FILTER})
# mingw-w64's long double sinl and cosl (the x87 instructions) are themselves off by far more than an
# ulp on wide angles, so on Windows they cannot judge the portable functions' accuracy; the special
# cases and the pinned bits, which are what makes renders agree, run everywhere.
if(WIN32)
    set(host_filter "-PortableMath.WithinAnUlpOfTheExactValue")
else()
    set(host_filter "*")
endif()
add_test(NAME host_tests COMMAND host_tests --gtest_filter=${host_filter})
add_test(NAME portability_tests COMMAND portability_tests)
set_tests_properties(render_tests host_tests portability_tests PROPERTIES LABELS cross)

if(WIN32)
    # The module may import only what every Windows has and the host layer; the host layer only what
    # every Windows has. A MinGW runtime DLL among them (libwinpthread-1.dll, libstdc++-6.dll,
    # libgcc_s_seh-1.dll) would keep the host from loading the module on a machine without MinGW.
    foreach(library Nightdust nightdust_host)
        add_test(NAME ${library}_imports
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${library}>
                    -P ${CMAKE_CURRENT_SOURCE_DIR}/portability/check_imports.cmake)
    endforeach()
endif()
