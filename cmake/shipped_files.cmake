# Everything the program loads from its own folder at run time, named once:
# the Windows build copies or makes these into bin/, and the setup data
# installs exactly these (its tests check them against bin/).
set(QX_SHIPPED_PROGRAM QUILLX.exe QGFX.dll ffqxc.dll)
# The compiler's run-time libraries. Their copies in the program's folder are
# the program's own (no shared count): the uninstaller removes them unasked.
set(QX_RUNTIME_DLLS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
# What the program cannot start without: Setup offers no way to go on
# without one of these.
set(QX_NEEDED_TO_START QUILLX.exe QGFX.dll ${QX_RUNTIME_DLLS})
# Language files, packed from app/lang/<language>.txt.
file(GLOB QX_LANG_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/lang/*.txt)
set(QX_SHIPPED_DATA)
foreach(text ${QX_LANG_TEXTS})
    get_filename_component(lang ${text} NAME_WE)
    list(APPEND QX_SHIPPED_DATA ${lang}.lng)
endforeach()
# Tips of the day, one file per language, copied from app/lang/<language>.tip.
file(GLOB QX_TIP_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/lang/*.tip)
foreach(tips ${QX_TIP_TEXTS})
    get_filename_component(name ${tips} NAME)
    list(APPEND QX_SHIPPED_DATA ${name})
endforeach()

function(qx_required_flag name out)
    if(name IN_LIST QX_NEEDED_TO_START)
        set(${out} " Flags=Required" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# Writes the setup description (setup/quillx.setup.in with its file list
# filled in) to `output`; unchanged text leaves the file untouched.
function(qx_setup_description output)
    set(QX_SETUP_FILES "")
    foreach(name ${QX_SHIPPED_PROGRAM} ${QX_SHIPPED_DATA})
        qx_required_flag(${name} flags)
        string(APPEND QX_SETUP_FILES "Source=\"${name}\" DestName=\"{app}\\${name}\" CopyMode=AlwaysOverwrite${flags}\n")
    endforeach()
    foreach(name ${QX_RUNTIME_DLLS})
        qx_required_flag(${name} flags)
        string(APPEND QX_SETUP_FILES
               "Source=\"${name}\" DestName=\"{app}\\${name}\" CopyMode=VersionCheck${flags}\n")
    endforeach()
    configure_file(${CMAKE_SOURCE_DIR}/setup/quillx.setup.in ${output} @ONLY)
endfunction()
