# Finds libdeflate, the whole-buffer DEFLATE and CRC-32 library, by its
# header and library alone: Debian's package ships no CMake or pkg-config
# description of its own, and a cross build may point CMAKE_PREFIX_PATH (or
# Libdeflate_ROOT) at a libdeflate it built itself.
#
# Gives Libdeflate_FOUND, Libdeflate_INCLUDE_DIR, Libdeflate_LIBRARY and the
# imported target Libdeflate::Libdeflate.

find_path(Libdeflate_INCLUDE_DIR NAMES libdeflate.h)
# libdeflate's own build names its static library deflatestatic on Windows
# when it makes both kinds.
find_library(Libdeflate_LIBRARY NAMES deflate libdeflate deflatestatic)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libdeflate REQUIRED_VARS Libdeflate_LIBRARY Libdeflate_INCLUDE_DIR)
mark_as_advanced(Libdeflate_INCLUDE_DIR Libdeflate_LIBRARY)

if(Libdeflate_FOUND AND NOT TARGET Libdeflate::Libdeflate)
    add_library(Libdeflate::Libdeflate UNKNOWN IMPORTED)
    set_target_properties(Libdeflate::Libdeflate PROPERTIES
        IMPORTED_LOCATION "${Libdeflate_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Libdeflate_INCLUDE_DIR}")
endif()
