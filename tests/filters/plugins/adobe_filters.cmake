# Filter plug-ins for the filter host's tests: a probe that serves a request
# the test writes, one that returns a chosen error, one that faults. Built as
# .8bf modules beside the test programs, in a folder of their own so that a
# scan of the program folder does not meet them.
set(QX_ADOBE_TEST_DIR ${QX_OUT}/adobe_filters)
foreach(filter probe errors fault)
    set(target adobe_test_${filter})
    add_library(${target} SHARED
        ${CMAKE_CURRENT_LIST_DIR}/adobe_filters/adobe_${filter}.c
        ${CMAKE_CURRENT_LIST_DIR}/adobe_filters/adobe_${filter}.rc)
    set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".8bf" OUTPUT_NAME adobe_${filter}
                          RUNTIME_OUTPUT_DIRECTORY ${QX_ADOBE_TEST_DIR})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/filters)
    target_link_options(${target} PRIVATE -static-libgcc)
    if(TARGET filters_tests)
        add_dependencies(filters_tests ${target})
    endif()
    foreach(bench bench_adobe_filter_win)
        if(TARGET ${bench})
            add_dependencies(${bench} ${target})
        endif()
    endforeach()
endforeach()
