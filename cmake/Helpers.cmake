# Helpers for the project's targets.
#
# kestrel_add_subdirectories(DIR): adds every direct subfolder of DIR that has a CMakeLists.txt,
# in name order, so new subsystem folders join the build without editing their parent.
function(kestrel_add_subdirectories dir)
    file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
         ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
    list(SORT _children)
    foreach(_child IN LISTS _children)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_child}/CMakeLists.txt)
            add_subdirectory(${dir}/${_child})
        endif()
    endforeach()
endfunction()

# kestrel_test(NAME SOURCES ... LIBS ...): one GoogleTest program, each test registered with CTest.
function(kestrel_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name} PRIVATE KESTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                              KESTREL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "KESTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# kestrel_bench(NAME SOURCES ... LIBS ...): one Google Benchmark program, run by ./dev bench.
function(kestrel_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(bench_${name} ${B_SOURCES})
    target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# kestrel_fuzz(NAME SOURCES ... LIBS ...): a libFuzzer target fuzz_NAME under KESTREL_FUZZ; in the
# ordinary build the same target links a small driver that replays the seed corpus fuzz/corpus/NAME,
# registered as a test, so the targets always compile and their seeds always pass.
function(kestrel_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    if(KESTREL_FUZZ)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
        add_test(NAME fuzz_seeds.${name}
                 COMMAND fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
    endif()
endfunction()

include(GoogleTest)
