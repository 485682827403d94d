# The installer's portable part (setup data reader, inflate, writer) built for
# the host: sanitized for its tests, instrumented for its fuzz target.
find_package(ZLIB REQUIRED)

set(SETUP_NATIVE_SOURCES
    braces.cpp command_line.cpp disk_data.cpp file_ops.cpp folder_list.cpp install_engine_copy.cpp setup_data.cpp uninstall_log.cpp
    setup_stream.cpp setup_text.cpp wizard_logic.cpp zinflate.cpp setup_writer.cpp setup_script.cpp)
list(TRANSFORM SETUP_NATIVE_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/setup/)

add_library(setup_san STATIC ${SETUP_NATIVE_SOURCES})
target_include_directories(setup_san PUBLIC ${CMAKE_SOURCE_DIR}/setup)
target_compile_options(setup_san PUBLIC ${QX_SANITIZE} -O1 -g)
target_link_options(setup_san PUBLIC ${QX_SANITIZE})
target_link_libraries(setup_san PUBLIC ZLIB::ZLIB)

add_library(setup_fuzz STATIC ${SETUP_NATIVE_SOURCES})
target_include_directories(setup_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/setup)
target_compile_options(setup_fuzz PUBLIC -fsanitize=fuzzer-no-link,address,undefined -O1 -g)
target_link_libraries(setup_fuzz PUBLIC ZLIB::ZLIB)
set(QX_FUZZ_LIBS_setup_data setup_fuzz)
set(QX_FUZZ_LIBS_uninstall_log setup_fuzz)
set(QX_FUZZ_LIBS_setup_disks setup_fuzz)

# The program's own setup description, as the Windows build writes it.
include(${CMAKE_SOURCE_DIR}/cmake/shipped_files.cmake)
set(setup_description ${CMAKE_BINARY_DIR}/setup/quillx.setup)
qx_setup_description(${setup_description})

# The setup data writer as a host program, as the Windows build runs it.
add_executable(qxsetupwrite ${CMAKE_SOURCE_DIR}/setup/writer_main.cpp)
target_link_libraries(qxsetupwrite PRIVATE setup_san)

file(GLOB setup_native_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/setup/*.cpp)
list(FILTER setup_native_tests EXCLUDE REGEX "_win\\.cpp$")
if(setup_native_tests)
    add_executable(setup_tests_native ${setup_native_tests})
    target_link_libraries(setup_tests_native PRIVATE gtest_main setup_san)
    target_include_directories(setup_tests_native PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME setup_tests_native COMMAND setup_tests_native --gtest_brief=1)
    set_tests_properties(setup_tests_native PROPERTIES TIMEOUT 900
        ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR};QX_SETUP_DESCRIPTION=${setup_description}")
endif()
