# Test components (".qxc" DLLs) for the component host's tests.
#
# Layout, under the tests' output folder (${QX_OUT}):
#   testcomps/                    a components folder the tests point the host at
#     invert.qxc                  inverts the area (selection aware), logs every call;
#                                 parameters of several kinds, "Opt=PW"
#     fault.qxc                   writes through null on process and click (description
#                                 through QXCGETDESC)
#     clobber.qxc                 breaks every callee-saved register, MXCSR and the x87
#                                 control word on process (assembly), counts its calls
#     resize.qxc                  sends the resize message, then writes the new picture
#     fill.qxc                    no parameters: fills the area with the drawing colour
#     photo effects/
#       iconbrush.qxc             has "Icon=BRUSHBMP" and that bitmap resource
# Every logging component exports CompTestLog() (comp_common/comp_test_log.h).
set(QX_TEST_COMPS_DIR ${QX_OUT}/testcomps)
set(qx_test_comps)
function(qx_test_component name folder)
    add_library(testcomp_${name} SHARED ${ARGN})
    set_target_properties(testcomp_${name} PROPERTIES
        PREFIX "" SUFFIX ".qxc" OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${folder} LIBRARY_OUTPUT_DIRECTORY ${folder})
    target_link_options(testcomp_${name} PRIVATE -static-libgcc)
    target_link_libraries(testcomp_${name} PRIVATE user32)
    set(qx_test_comps ${qx_test_comps} testcomp_${name} PARENT_SCOPE)
endfunction()

set(here ${CMAKE_CURRENT_LIST_DIR})
qx_test_component(invert ${QX_TEST_COMPS_DIR} ${here}/comp_invert/invert.c)
qx_test_component(fault ${QX_TEST_COMPS_DIR} ${here}/comp_fault/fault.c)
qx_test_component(clobber ${QX_TEST_COMPS_DIR} ${here}/comp_clobber/clobber.c)
qx_test_component(resize ${QX_TEST_COMPS_DIR} ${here}/comp_resize/resize.c)
qx_test_component(fill ${QX_TEST_COMPS_DIR} ${here}/comp_fill/fill.c)
qx_test_component(iconbrush "${QX_TEST_COMPS_DIR}/photo effects" ${here}/comp_icon/icon.c ${here}/comp_icon/icon.rc)

foreach(tests filters_tests app_tests tools_tests)
    if(TARGET ${tests})
        add_dependencies(${tests} ${qx_test_comps})
    endif()
endforeach()
