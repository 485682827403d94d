# The portable graphics core built for the host: sanitized for tests,
# optimised for benchmarks, instrumented for fuzzing.
add_compile_definitions(QGFX_STATIC)
add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

set(QX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

add_library(qgfx_san STATIC ${QGFX_PORTABLE_SOURCES})
target_include_directories(qgfx_san PUBLIC ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/graphics/formats)
target_compile_options(qgfx_san PUBLIC ${QX_SANITIZE} -O1 -g)
target_link_options(qgfx_san PUBLIC ${QX_SANITIZE})

add_library(qgfx_opt STATIC ${QGFX_PORTABLE_SOURCES})
target_include_directories(qgfx_opt PUBLIC ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/graphics/formats)
target_compile_options(qgfx_opt PRIVATE -O2 -g -DNDEBUG)

file(GLOB native_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/graphics/*.cpp)
list(FILTER native_tests EXCLUDE REGEX "_win\\.cpp$")
if(native_tests)
    add_executable(graphics_tests_native ${native_tests})
    target_link_libraries(graphics_tests_native PRIVATE gtest_main qgfx_san)
    # zlib, libpng, libjpeg-turbo and giflib as peers of the library's own codecs.
    target_link_libraries(graphics_tests_native PRIVATE z png jpeg gif)
    target_include_directories(graphics_tests_native PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME graphics_tests_native COMMAND graphics_tests_native --gtest_brief=1)
    set_tests_properties(graphics_tests_native PROPERTIES TIMEOUT 900 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()

# Benchmarks: every bench/*.cpp is a program that prints its figures.
file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
# Files named *_win.cpp measure Windows calls: the windows preset builds them.
list(FILTER bench_sources EXCLUDE REGEX "_win\\.cpp$")
# The codec benchmarks' screenshot draws its text with FreeType.
find_package(Freetype)
foreach(src ${bench_sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(bench_${name} ${src})
    target_compile_options(bench_${name} PRIVATE -O2 -g -DNDEBUG)
    target_link_libraries(bench_${name} PRIVATE qgfx_opt)
    if(FREETYPE_FOUND)
        target_link_libraries(bench_${name} PRIVATE Freetype::Freetype)
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/bench/${name}.libs)
        file(STRINGS ${CMAKE_SOURCE_DIR}/bench/${name}.libs peer_libs)
        target_link_libraries(bench_${name} PRIVATE ${peer_libs})
    endif()
    # bench/<name>.includes: extra header folders of the peers, one per line.
    if(EXISTS ${CMAKE_SOURCE_DIR}/bench/${name}.includes)
        file(STRINGS ${CMAKE_SOURCE_DIR}/bench/${name}.includes peer_includes)
        target_include_directories(bench_${name} SYSTEM PRIVATE ${peer_includes})
    endif()
endforeach()
# The driver timed as a whole process beside ImageMagick and netpbm processes;
# it runs expression filters too where the engine is built (below).
add_executable(qxconvert ${CMAKE_SOURCE_DIR}/bench/driver/qxconvert.cpp)
target_compile_options(qxconvert PRIVATE -O2 -g -DNDEBUG)
target_link_libraries(qxconvert PRIVATE qgfx_opt)
# Files it must refuse end the run with a message and a failing exit, never an abort.
add_test(NAME qxconvert_refusals
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/qxconvert_refusals.sh $<TARGET_FILE:qxconvert>)
# The colour count of the information panel is portable code of the program.
if(TARGET bench_count_colors)
    target_sources(bench_count_colors PRIVATE ${CMAKE_SOURCE_DIR}/app/dialogs/count_colors.cpp)
    target_include_directories(bench_count_colors PRIVATE ${CMAKE_SOURCE_DIR}/app)
endif()

# The installer's portable reader; it sets QX_FUZZ_LIBS_<name> for its fuzz target.
if(EXISTS ${CMAKE_SOURCE_DIR}/setup/native.cmake)
    include(${CMAKE_SOURCE_DIR}/setup/native.cmake)
endif()

# Fuzz targets: every fuzz/*.cpp is a libFuzzer entry; seeds live in fuzz/seeds/<name>/.
# A target that reads something other than images names its library in QX_FUZZ_LIBS_<name>.
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
if(fuzz_sources)
    add_library(qgfx_fuzz STATIC ${QGFX_PORTABLE_SOURCES})
    target_include_directories(qgfx_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/graphics ${CMAKE_SOURCE_DIR}/graphics/formats)
    target_compile_options(qgfx_fuzz PUBLIC -fsanitize=fuzzer-no-link,address,undefined -O1 -g)
    add_library(qxapp_fuzz STATIC ${CMAKE_SOURCE_DIR}/app/lang/lang_codec.cpp
                ${CMAKE_SOURCE_DIR}/app/tool_manager/option_bar_parser.cpp
                ${CMAKE_SOURCE_DIR}/app/lang/lang_text.cpp ${CMAKE_SOURCE_DIR}/ui/published_text.cpp
                ${CMAKE_SOURCE_DIR}/ui/registry_values.cpp ${CMAKE_SOURCE_DIR}/app/settings/setting_read.cpp
                ${CMAKE_SOURCE_DIR}/app/browser/thumb_cache.cpp)
    target_include_directories(qxapp_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/ui
                               ${CMAKE_SOURCE_DIR}/graphics)
    target_compile_options(qxapp_fuzz PUBLIC -fsanitize=fuzzer-no-link,address,undefined -O1 -g)
    foreach(src ${fuzz_sources})
        get_filename_component(name ${src} NAME_WE)
        add_executable(fuzz_${name} ${src})
        target_link_libraries(fuzz_${name} PRIVATE qgfx_fuzz qxapp_fuzz ${QX_FUZZ_LIBS_${name}})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        # New inputs go to a corpus in the build folder; the seeds stay untouched.
        set(seed_dir ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
        set(corpus_dir ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
        file(MAKE_DIRECTORY ${corpus_dir} ${seed_dir})
        add_test(NAME fuzz_${name}
                 COMMAND fuzz_${name} -max_total_time=30 -rss_limit_mb=2048 -timeout=10 ${corpus_dir} ${seed_dir})
        set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
    endforeach()
endif()

# Portable parts of the paint program that read outside data (language files):
# tested under the sanitizers and fuzzed like the graphics core.
# The selection outline and the guide drawing write into blocks they grow
# themselves: they run under the sanitizers too.
set(QX_APP_PORTABLE_SOURCES ${CMAKE_SOURCE_DIR}/app/lang/lang_codec.cpp
    ${CMAKE_SOURCE_DIR}/app/document/selection_outline.cpp ${CMAKE_SOURCE_DIR}/app/document/guide_drawing.cpp
    ${CMAKE_SOURCE_DIR}/app/tool_manager/option_bar_parser.cpp ${CMAKE_SOURCE_DIR}/app/dialogs/count_colors.cpp
    ${CMAKE_SOURCE_DIR}/app/lang/lang_text.cpp ${CMAKE_SOURCE_DIR}/ui/published_text.cpp
    ${CMAKE_SOURCE_DIR}/ui/registry_values.cpp ${CMAKE_SOURCE_DIR}/app/settings/setting_read.cpp
    ${CMAKE_SOURCE_DIR}/app/browser/thumb_cache.cpp)
add_library(qxapp_san STATIC ${QX_APP_PORTABLE_SOURCES})
target_include_directories(qxapp_san PUBLIC ${CMAKE_SOURCE_DIR}/app ${CMAKE_SOURCE_DIR}/ui)
target_compile_options(qxapp_san PUBLIC ${QX_SANITIZE} -O1 -g)
target_link_options(qxapp_san PUBLIC ${QX_SANITIZE})
target_link_libraries(qxapp_san PUBLIC qgfx_san)
add_executable(app_tests_native ${CMAKE_SOURCE_DIR}/tests/app/lang/lang_codec_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/document/selection_outline_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/tool_manager/option_bar_parser_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/dialogs/count_colors_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/lang/lang_text_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/app/settings/setting_read_test.cpp)
target_link_libraries(app_tests_native PRIVATE gtest_main qxapp_san)
add_test(NAME app_tests_native COMMAND app_tests_native --gtest_brief=1)

# The expression filter engine emits x86-64 code that runs on the host too:
# its tests run here under the sanitizers and its benchmark is optimised.
file(GLOB QX_EXPR_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/filters/expr_*.cpp ${CMAKE_SOURCE_DIR}/filters/filter_context.cpp
     ${CMAKE_SOURCE_DIR}/filters/afs_file.cpp ${CMAKE_SOURCE_DIR}/filters/ff_maker.cpp)
if(QX_EXPR_SOURCES AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    add_library(qxexpr_san STATIC ${QX_EXPR_SOURCES})
    target_include_directories(qxexpr_san PUBLIC ${CMAKE_SOURCE_DIR}/filters)
    target_link_libraries(qxexpr_san PUBLIC qgfx_san)
    add_library(qxexpr_opt STATIC ${QX_EXPR_SOURCES})
    target_include_directories(qxexpr_opt PUBLIC ${CMAKE_SOURCE_DIR}/filters)
    target_compile_options(qxexpr_opt PRIVATE -O2 -g -DNDEBUG)
    target_link_libraries(qxexpr_opt PUBLIC qgfx_opt)
    target_link_libraries(qxconvert PRIVATE qxexpr_opt)
    target_compile_definitions(qxconvert PRIVATE QX_DRIVER_EXPR)
    file(GLOB expr_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/filters/expr_*.cpp)
    list(FILTER expr_tests EXCLUDE REGEX "_win\\.cpp$")
    if(expr_tests)
        add_executable(filters_tests_native ${expr_tests})
        target_link_libraries(filters_tests_native PRIVATE gtest_main qxexpr_san)
        target_include_directories(filters_tests_native PRIVATE ${CMAKE_SOURCE_DIR}/tests)
        add_test(NAME filters_tests_native COMMAND filters_tests_native --gtest_brief=1)
        set_tests_properties(filters_tests_native PROPERTIES TIMEOUT 900 ENVIRONMENT "QX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
    if(TARGET fuzz_exprfilter)
        target_sources(fuzz_exprfilter PRIVATE ${QX_EXPR_SOURCES})
        target_include_directories(fuzz_exprfilter PRIVATE ${CMAKE_SOURCE_DIR}/filters)
    endif()
    if(TARGET fuzz_afs)
        target_sources(fuzz_afs PRIVATE ${CMAKE_SOURCE_DIR}/filters/afs_file.cpp)
        target_include_directories(fuzz_afs PRIVATE ${CMAKE_SOURCE_DIR}/filters)
    endif()
endif()

# The custom filter's convolution and filter file are portable: tested under
# the sanitizers, fuzzed and benchmarked here.
set(QX_CONVOLVE_SOURCES ${CMAKE_SOURCE_DIR}/filters/convolution.cpp ${CMAKE_SOURCE_DIR}/filters/acf_file.cpp)
add_library(qxconvolve_san STATIC ${QX_CONVOLVE_SOURCES})
target_include_directories(qxconvolve_san PUBLIC ${CMAKE_SOURCE_DIR}/filters)
target_compile_options(qxconvolve_san PUBLIC ${QX_SANITIZE} -O1 -g)
target_link_options(qxconvolve_san PUBLIC ${QX_SANITIZE})
target_link_libraries(qxconvolve_san PUBLIC qgfx_san)
add_executable(custom_filter_tests_native ${CMAKE_SOURCE_DIR}/tests/filters/convolution_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/filters/acf_file_test.cpp)
target_link_libraries(custom_filter_tests_native PRIVATE gtest_main qxconvolve_san)
add_test(NAME custom_filter_tests_native COMMAND custom_filter_tests_native --gtest_brief=1)
if(TARGET fuzz_acf)
    target_sources(fuzz_acf PRIVATE ${QX_CONVOLVE_SOURCES})
    target_include_directories(fuzz_acf PRIVATE ${CMAKE_SOURCE_DIR}/filters)
endif()
# Readers of the paint program's own data files and of plug-in modules, split
# from their Windows callers: fuzzed here.
foreach(pair "palette|app/palette/palette_text.cpp" "tips|app/dialogs/tips_file.cpp"
        "comp_description|filters/comp_description.cpp" "module_image|filters/module_image.cpp"
        "ff_template|filters/ff_maker.cpp")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 reader)
    list(GET pair 1 source)
    if(TARGET fuzz_${reader})
        target_sources(fuzz_${reader} PRIVATE ${CMAKE_SOURCE_DIR}/${source})
        target_include_directories(fuzz_${reader} PRIVATE ${CMAKE_SOURCE_DIR}/filters)
    endif()
endforeach()
# The filter plug-in description and cache readers are portable: fuzzed here.
foreach(reader adobe_pipl adobe_cache)
    if(TARGET fuzz_${reader})
        target_sources(fuzz_${reader} PRIVATE ${CMAKE_SOURCE_DIR}/filters/${reader}.cpp)
        target_include_directories(fuzz_${reader} PRIVATE ${CMAKE_SOURCE_DIR}/filters)
    endif()
endforeach()
if(TARGET bench_convolve)
    target_sources(bench_convolve PRIVATE ${CMAKE_SOURCE_DIR}/filters/convolution.cpp)
    target_include_directories(bench_convolve PRIVATE ${CMAKE_SOURCE_DIR}/filters)
endif()
