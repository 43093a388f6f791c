# Finds libzstd, the Zstandard library, as the imported target Zstd::Zstd:
# through the CMake package that libzstd's own build installs (Debian's
# libzstd-dev has one), otherwise by its header and library alone (a
# cross build may point CMAKE_PREFIX_PATH, or Zstd_ROOT, at a libzstd it
# built itself without one). Static builds link the static library.
#
# Gives Zstd_FOUND and the imported target Zstd::Zstd.

find_package(zstd CONFIG QUIET)
if(TARGET zstd::libzstd_static AND (WIN32 OR NOT TARGET zstd::libzstd_shared))
    set(Zstd_TARGET zstd::libzstd_static)
elseif(TARGET zstd::libzstd_shared)
    set(Zstd_TARGET zstd::libzstd_shared)
endif()

include(FindPackageHandleStandardArgs)
if(Zstd_TARGET)
    find_package_handle_standard_args(Zstd REQUIRED_VARS Zstd_TARGET)
    if(NOT TARGET Zstd::Zstd)
        add_library(Zstd::Zstd INTERFACE IMPORTED)
        target_link_libraries(Zstd::Zstd INTERFACE ${Zstd_TARGET})
    endif()
    return()
endif()

find_path(Zstd_INCLUDE_DIR NAMES zstd.h)
find_library(Zstd_LIBRARY NAMES zstd libzstd zstd_static)
find_package_handle_standard_args(Zstd REQUIRED_VARS Zstd_LIBRARY Zstd_INCLUDE_DIR)
mark_as_advanced(Zstd_INCLUDE_DIR Zstd_LIBRARY)

if(Zstd_FOUND AND NOT TARGET Zstd::Zstd)
    add_library(Zstd::Zstd UNKNOWN IMPORTED)
    set_target_properties(Zstd::Zstd PROPERTIES
        IMPORTED_LOCATION "${Zstd_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Zstd_INCLUDE_DIR}")
endif()
