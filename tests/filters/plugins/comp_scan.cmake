# Components the component scan's tests put into a components folder of their
# own: one C source built once per description (SCAN_VARIANT). They go to a
# folder of their own, so nothing else ever finds them.
set(comp_scan_names invert_test soft_blur old_effect no_entry plain faulting_desc wild_desc
    crashing_start)
set(comp_scan_variant 0)
foreach(comp_name ${comp_scan_names})
    math(EXPR comp_scan_variant "${comp_scan_variant} + 1")
    set(target comp_scan_${comp_name})
    add_library(${target} SHARED ${CMAKE_CURRENT_LIST_DIR}/comp_scan/scan_comp.c
                ${CMAKE_CURRENT_LIST_DIR}/comp_scan/scan_icon.rc)
    target_compile_definitions(${target} PRIVATE SCAN_VARIANT=${comp_scan_variant})
    set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${comp_name} SUFFIX ".qxc"
                          RUNTIME_OUTPUT_DIRECTORY ${QX_OUT}/comp_scan)
    target_link_options(${target} PRIVATE -static-libgcc)
    if(TARGET filters_tests)
        add_dependencies(filters_tests ${target})
    endif()
endforeach()
