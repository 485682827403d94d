# Resources of the Windows binaries, compiled by windres from readable sources:
# icons drawn as text tables (made into .ico by a host tool), manifests, and
# one version block with the project's version.
enable_language(RC)

set(QX_GENERATED ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/qx_version.h.in ${QX_GENERATED}/qx_version.h @ONLY)

set(QX_ICOPACK ${CMAKE_BINARY_DIR}/host/icopack)
find_program(QX_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
add_custom_command(OUTPUT ${QX_ICOPACK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${QX_HOST_CXX} -std=c++20 -O1 -o ${QX_ICOPACK} ${CMAKE_SOURCE_DIR}/app/resources/icopack/icopack.cpp
    DEPENDS ${CMAKE_SOURCE_DIR}/app/resources/icopack/icopack.cpp
    COMMENT "Building the icon packer"
    VERBATIM)
add_custom_target(icopack DEPENDS ${QX_ICOPACK})

# qx_add_resources(target file.rc [FILES names...]): adds a resource script to
# a target. FILES are what the script names: "x.icon.txt" becomes "x.ico" in
# the generated folder, other files are found beside the script. windres
# writes no dependency file, so every input is listed here.
function(qx_add_resources target rc)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES")
    get_filename_component(rc ${rc} ABSOLUTE)
    get_filename_component(rc_dir ${rc} DIRECTORY)
    set(deps ${QX_GENERATED}/qx_version.h ${CMAKE_SOURCE_DIR}/cmake/version_info.rc)
    foreach(name ${arg_FILES})
        if(name MATCHES "^(.*)\\.icon\\.txt$")
            set(ico ${QX_GENERATED}/${CMAKE_MATCH_1}.ico)
            add_custom_command(OUTPUT ${ico}
                COMMAND ${QX_ICOPACK} ${rc_dir}/${name} ${ico}
                DEPENDS icopack ${QX_ICOPACK} ${rc_dir}/${name}
                COMMENT "Drawing ${CMAKE_MATCH_1}.ico"
                VERBATIM)
            list(APPEND deps ${ico})
        else()
            list(APPEND deps ${rc_dir}/${name})
        endif()
    endforeach()
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${deps}")
    target_include_directories(${target} PRIVATE ${QX_GENERATED} ${CMAKE_SOURCE_DIR}/cmake ${rc_dir})
endfunction()
