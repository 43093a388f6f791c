# Finds Draco, Google's mesh compression library, as the imported target
# Draco::Draco: through the CMake package of Draco's own build (Debian's
# libdraco-dev has one, with the shared and the static library), otherwise
# by its header and library alone (the Windows cross build installs only
# the library and its headers, without the tools its package would name).
# Static builds link the static library.
#
# Gives Draco_FOUND and the imported target Draco::Draco.

find_package(draco CONFIG QUIET)
if(TARGET draco::draco_static AND (WIN32 OR NOT TARGET draco::draco))
    set(Draco_TARGET draco::draco_static)
elseif(TARGET draco::draco)
    set(Draco_TARGET draco::draco)
endif()

include(FindPackageHandleStandardArgs)
if(Draco_TARGET)
    find_package_handle_standard_args(Draco REQUIRED_VARS Draco_TARGET)
    if(NOT TARGET Draco::Draco)
        add_library(Draco::Draco INTERFACE IMPORTED)
        target_link_libraries(Draco::Draco INTERFACE ${Draco_TARGET})
    endif()
    return()
endif()

find_path(Draco_INCLUDE_DIR NAMES draco/compression/decode.h)
find_library(Draco_LIBRARY NAMES draco)
find_package_handle_standard_args(Draco REQUIRED_VARS Draco_LIBRARY Draco_INCLUDE_DIR)
mark_as_advanced(Draco_INCLUDE_DIR Draco_LIBRARY)

if(Draco_FOUND AND NOT TARGET Draco::Draco)
    add_library(Draco::Draco UNKNOWN IMPORTED)
    set_target_properties(Draco::Draco PROPERTIES
        IMPORTED_LOCATION "${Draco_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Draco_INCLUDE_DIR}")
endif()
