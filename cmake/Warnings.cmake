# Compiler warnings (errors by default) and the sanitizer switches, applied to every target of the project.
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(KESTREL_WERROR)
    add_compile_options(-Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # clang (the fuzz build) does not know this form of -Wshadow.
    add_compile_options(-Wshadow=local)
    # glm and rapidjson trip these in their headers under GCC 12.
    add_compile_options(-Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # rapidjson's iterator comparisons trip C++20's reversed-operator rule under clang.
    add_compile_options(-Wno-ambiguous-reversed-operator)
endif()

# Every sanitizer report is fatal in the sanitizer and fuzz builds: a report that lets the program go on
# passes a test run or a fuzz run unnoticed and saves no input.
if(KESTREL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
    add_compile_definitions(KESTREL_SANITIZE=1)
endif()

if(KESTREL_TSAN)
    # asio's headers use std::atomic_thread_fence, which GCC warns the thread sanitizer does not model.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(KESTREL_TSAN=1)
endif()

if(KESTREL_FUZZ)
    # clang 14 cannot emit the function-type check for coroutine frames ("Cannot represent a difference
    # across sections"); every other undefined-behaviour check stays on.
    add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-omit-frame-pointer
                        -fno-sanitize-recover=all
                        -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tools/sanitizers/ubsan-ignorelist.txt)
    add_link_options(-fsanitize=address,undefined)
endif()
