# 64-bit Windows deliverables and their tests (run under Wine).
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

set(QX_OUT ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${QX_OUT})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${QX_OUT})

# The run-time DLLs ship beside the executables (shared so memory and exceptions
# cross the library boundary).
include(${CMAKE_CURRENT_LIST_DIR}/shipped_files.cmake)
foreach(dll ${QX_RUNTIME_DLLS})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
        file(GLOB dll_path /usr/lib/gcc/x86_64-w64-mingw32/*-posix/${dll} /usr/x86_64-w64-mingw32/lib/${dll})
        list(GET dll_path 0 dll_path)
    endif()
    file(COPY ${dll_path} DESTINATION ${QX_OUT})
endforeach()

# A library whose folder has no sources yet still needs one file to exist.
# Written once: rewriting it on every configure would relink everything.
set(QX_EMPTY_SOURCE ${CMAKE_BINARY_DIR}/empty.cpp)
if(NOT EXISTS ${QX_EMPTY_SOURCE})
    file(WRITE ${QX_EMPTY_SOURCE} "")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

# QGFX.dll
add_library(QGFX SHARED ${QGFX_ALL_SOURCES})
set_target_properties(QGFX PROPERTIES PREFIX "" OUTPUT_NAME QGFX)
target_compile_definitions(QGFX PRIVATE QGFX_BUILD)
target_include_directories(QGFX PUBLIC ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/graphics/formats)
target_link_libraries(QGFX PRIVATE gdi32 user32 vfw32)
qx_add_resources(QGFX graphics/qgfx.rc)

# The class library.
file(GLOB UI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.cpp)
add_library(qxui STATIC ${UI_SOURCES} ${QX_EMPTY_SOURCE})
target_include_directories(qxui PUBLIC ${CMAKE_SOURCE_DIR}/ui)
target_link_libraries(qxui PUBLIC user32 gdi32 comctl32 comdlg32 advapi32 shell32 ole32 uuid winspool)

# Everything of QUILLX but its entry point, so tests can link it.
file(GLOB_RECURSE QUILLX_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/filters/*.cpp)
# filters/plugins/ holds the plug-in modules the build makes (separate DLLs).
list(FILTER QUILLX_SOURCES EXCLUDE REGEX "/app/shell/main\\.cpp$|/app/lang/lngpack/|/app/resources/icopack/|/filters/plugins/")
# The English texts built into the program, for every key a language file lacks.
set(QX_ENGLISH_BUILTIN ${CMAKE_BINARY_DIR}/generated/english_builtin_text.cpp)
add_custom_command(OUTPUT ${QX_ENGLISH_BUILTIN}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/app/lang/English.txt -DOUT=${QX_ENGLISH_BUILTIN}
            -DNAME=kBuiltInEnglishText -DHEADER=lang/english_builtin.h -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/app/lang/English.txt ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Building the English texts into the program")
add_library(quillx_core STATIC ${QUILLX_SOURCES} ${QX_ENGLISH_BUILTIN} ${QX_EMPTY_SOURCE})
target_include_directories(quillx_core PUBLIC ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/filters)
target_link_libraries(quillx_core PUBLIC QGFX qxui shlwapi)
# The maker's home page, opened from the Help menu.
set(QX_HOMEPAGE "https://www.quillix.example/" CACHE STRING "Home page the Help menu opens")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/shell/help_menu.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS "QX_HOMEPAGE=\"${QX_HOMEPAGE}\"")

add_executable(QUILLX WIN32 ${CMAKE_SOURCE_DIR}/app/shell/main.cpp)
qx_add_resources(QUILLX app/resources/quillx.rc FILES quillx.icon.txt quillx.manifest)
target_link_libraries(QUILLX PRIVATE quillx_core)
target_link_options(QUILLX PRIVATE -municode)

# Language files: packed at build time by a host program from readable text.
set(LNGPACK ${CMAKE_BINARY_DIR}/host/lngpack)
add_custom_command(OUTPUT ${LNGPACK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND g++ -std=c++20 -O2 -I${CMAKE_SOURCE_DIR}/app -o ${LNGPACK}
            ${CMAKE_SOURCE_DIR}/app/lang/lngpack/lngpack.cpp ${CMAKE_SOURCE_DIR}/app/lang/lang_codec.cpp
    DEPENDS ${CMAKE_SOURCE_DIR}/app/lang/lngpack/lngpack.cpp ${CMAKE_SOURCE_DIR}/app/lang/lang_codec.cpp
            ${CMAKE_SOURCE_DIR}/app/lang/lang_codec.h
    COMMENT "Building the language packer")
set(LANG_FILES)
foreach(text ${QX_LANG_TEXTS})
    get_filename_component(lang ${text} NAME_WE)
    add_custom_command(OUTPUT ${QX_OUT}/${lang}.lng
        COMMAND ${LNGPACK} ${text} ${QX_OUT}/${lang}.lng
        DEPENDS ${LNGPACK} ${text}
        COMMENT "Packing ${lang}.lng")
    list(APPEND LANG_FILES ${QX_OUT}/${lang}.lng)
endforeach()
foreach(tips ${QX_TIP_TEXTS})
    get_filename_component(name ${tips} NAME)
    add_custom_command(OUTPUT ${QX_OUT}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${tips} ${QX_OUT}/${name}
        DEPENDS ${tips}
        COMMENT "Copying ${name}")
    list(APPEND LANG_FILES ${QX_OUT}/${name})
endforeach()
add_custom_target(languages ALL DEPENDS ${LANG_FILES})
add_dependencies(QUILLX languages)

# Tests: one executable per folder; files ending in _native run only natively.
function(qx_windows_tests name dir)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "_native\\.cpp$|/scanner_stub/|/file_holder/|/plugins/")
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE gtest_main ${ARGN})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    # A program that ends before its summary has not run all its tests,
    # whatever its exit status says.
    set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                         PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
                         FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

# Benchmarks of Windows calls (bench/*_win.cpp): programs run by hand under
# Wine, not by ctest.
file(GLOB win_bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*_win.cpp)
foreach(src ${win_bench_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_link_libraries(bench_${name} PRIVATE quillx_core)
endforeach()

qx_windows_tests(graphics_tests graphics QGFX gdi32 vfw32)
qx_windows_tests(ui_tests ui qxui)
qx_windows_tests(app_tests app quillx_core)
# The scanner library the scan tests load by path, in a folder of its own so
# that the program and the other tests never find it on the search path.
add_library(eztw32_stub SHARED ${CMAKE_SOURCE_DIR}/tests/app/files/scanner_stub/scanner_stub.cpp)
set_target_properties(eztw32_stub PROPERTIES PREFIX "" OUTPUT_NAME EZTW32
                      RUNTIME_OUTPUT_DIRECTORY ${QX_OUT}/scanner_stub)
target_link_options(eztw32_stub PRIVATE -static-libgcc -static-libstdc++)
if(TARGET app_tests)
    add_dependencies(app_tests eztw32_stub)
endif()
# Another program that holds a file open, for the save tests.
add_executable(qx_file_holder ${CMAKE_SOURCE_DIR}/tests/app/files/file_holder/file_holder.c)
target_link_options(qx_file_holder PRIVATE -municode -static)
if(TARGET app_tests)
    add_dependencies(app_tests qx_file_holder)
endif()
# tests/app/resources reads the version, icons and manifests of the built binaries.
if(TARGET app_tests)
    target_include_directories(app_tests PRIVATE ${QX_GENERATED})
    target_link_libraries(app_tests PRIVATE version shlwapi)
    add_dependencies(app_tests QUILLX Setup)
endif()
# The end-to-end tests look for the program's windows by class; the program's
# own tests make the same windows, so they never run at the same time. The
# class library's tests move the keyboard focus, which a window of another
# test program activated meanwhile would take: they share the lock.
if(TARGET app_tests)
    set_tests_properties(app_tests PROPERTIES RESOURCE_LOCK quillx_app)
endif()
if(TARGET ui_tests)
    set_tests_properties(ui_tests PROPERTIES RESOURCE_LOCK quillx_app)
endif()
qx_windows_tests(tools_tests tools quillx_core)
# The tools' tests drive the main window as the program's own tests do.
if(TARGET tools_tests)
    target_sources(tools_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/app/application_environment.cpp)
    set_tests_properties(tools_tests PROPERTIES RESOURCE_LOCK quillx_app)
endif()
qx_windows_tests(filters_tests filters quillx_core)
# The expression filter editor's tests open windows and move the focus.
if(TARGET filters_tests)
    set_tests_properties(filters_tests PROPERTIES RESOURCE_LOCK quillx_app)
endif()

add_subdirectory(filters/plugins)
add_subdirectory(tests/filters/plugins)
# What scripts/run builds: the program and what it loads from its folder
# (the run-time libraries are copied when the build is configured).
add_custom_target(program)
add_dependencies(program QUILLX QGFX ffqxc languages)

if(EXISTS ${CMAKE_SOURCE_DIR}/setup/CMakeLists.txt)
    add_subdirectory(setup)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/e2e/CMakeLists.txt)
    add_subdirectory(tests/e2e)
endif()
add_subdirectory(tests/scripts)
