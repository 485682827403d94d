# The component template "ffqxc.dll", shipped beside QUILLX.exe: the
# expression filter editor makes components from it. Self-contained (static
# run-time) so a component made from it loads from any folder.
add_library(ffqxc SHARED
    ${CMAKE_CURRENT_LIST_DIR}/ffqxc/ffqxc.cpp
    ${CMAKE_SOURCE_DIR}/filters/filter_context.cpp
    ${CMAKE_SOURCE_DIR}/filters/expr_code_memory.cpp)
set_target_properties(ffqxc PROPERTIES PREFIX "" OUTPUT_NAME ffqxc
                      RUNTIME_OUTPUT_DIRECTORY ${QX_OUT} LIBRARY_OUTPUT_DIRECTORY ${QX_OUT})
target_include_directories(ffqxc PRIVATE ${CMAKE_SOURCE_DIR}/filters)
# Stripped: the reserved block must hold the file's last marker bytes.
target_link_options(ffqxc PRIVATE -static -s)
foreach(tests filters_tests app_tests)
    if(TARGET ${tests})
        add_dependencies(${tests} ffqxc)
    endif()
endforeach()
