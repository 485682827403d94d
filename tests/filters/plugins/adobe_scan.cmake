# Resource-only filter plug-in modules for the scan's tests and benchmark:
# description resources written as raw bytes in .rc scripts, and trivial
# exported entry points. They land in ${QX_OUT}/adobe_scan/.
set(adobe_scan_src ${CMAKE_CURRENT_LIST_DIR}/adobe_scan)
set(adobe_scan_out ${QX_OUT}/adobe_scan)
set(adobe_scan_targets)
foreach(module two_filters lower_blur old_style not_filter truncated)
    add_library(adobe_scan_${module} SHARED ${adobe_scan_src}/entries.c ${adobe_scan_src}/${module}.rc)
    set_target_properties(adobe_scan_${module} PROPERTIES PREFIX "" OUTPUT_NAME ${module} SUFFIX ".8bf"
                          RUNTIME_OUTPUT_DIRECTORY ${adobe_scan_out})
    target_link_options(adobe_scan_${module} PRIVATE -static-libgcc)
    list(APPEND adobe_scan_targets adobe_scan_${module})
endforeach()

# The same module built for 32-bit x86, which this program cannot load.
find_program(QX_I686_CC i686-w64-mingw32-gcc)
find_program(QX_I686_WINDRES i686-w64-mingw32-windres)
if(QX_I686_CC AND QX_I686_WINDRES)
    set(machine32 ${adobe_scan_out}/machine32.8bf)
    add_custom_command(OUTPUT ${machine32}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${adobe_scan_out}
        COMMAND ${QX_I686_WINDRES} ${adobe_scan_src}/two_filters.rc -O coff -o ${CMAKE_CURRENT_BINARY_DIR}/machine32.res.o
        COMMAND ${QX_I686_CC} -shared -static-libgcc -o ${machine32} ${adobe_scan_src}/entries.c
                ${CMAKE_CURRENT_BINARY_DIR}/machine32.res.o
        DEPENDS ${adobe_scan_src}/entries.c ${adobe_scan_src}/two_filters.rc
        COMMENT "Building the 32-bit test filter module"
        VERBATIM)
    add_custom_target(adobe_scan_machine32 DEPENDS ${machine32})
    list(APPEND adobe_scan_targets adobe_scan_machine32)
endif()

add_custom_target(adobe_scan_modules ALL DEPENDS ${adobe_scan_targets})
if(TARGET filters_tests)
    add_dependencies(filters_tests adobe_scan_modules)
endif()
# The scan benchmark copies two_filters.8bf: bench/run builds only what the
# benchmarks depend on.
if(TARGET bench_adobe_scan_win)
    add_dependencies(bench_adobe_scan_win adobe_scan_modules)
endif()
