# Finds meshoptimizer, whose decoders undo glTF's meshopt compression, as
# the imported target Meshoptimizer::Meshoptimizer: through the CMake
# package of meshoptimizer's own build (Debian's libmeshoptimizer-dev has
# one, as has the static library the Windows cross build makes), otherwise
# by its header and library alone.
#
# Gives Meshoptimizer_FOUND and the imported target
# Meshoptimizer::Meshoptimizer.

find_package(meshoptimizer CONFIG QUIET)

include(FindPackageHandleStandardArgs)
if(TARGET meshoptimizer::meshoptimizer)
    set(Meshoptimizer_TARGET meshoptimizer::meshoptimizer)
    find_package_handle_standard_args(Meshoptimizer REQUIRED_VARS Meshoptimizer_TARGET)
    if(NOT TARGET Meshoptimizer::Meshoptimizer)
        add_library(Meshoptimizer::Meshoptimizer INTERFACE IMPORTED)
        target_link_libraries(Meshoptimizer::Meshoptimizer INTERFACE meshoptimizer::meshoptimizer)
    endif()
    return()
endif()

find_path(Meshoptimizer_INCLUDE_DIR NAMES meshoptimizer.h)
find_library(Meshoptimizer_LIBRARY NAMES meshoptimizer)
find_package_handle_standard_args(Meshoptimizer REQUIRED_VARS Meshoptimizer_LIBRARY Meshoptimizer_INCLUDE_DIR)
mark_as_advanced(Meshoptimizer_INCLUDE_DIR Meshoptimizer_LIBRARY)

if(Meshoptimizer_FOUND AND NOT TARGET Meshoptimizer::Meshoptimizer)
    add_library(Meshoptimizer::Meshoptimizer UNKNOWN IMPORTED)
    set_target_properties(Meshoptimizer::Meshoptimizer PROPERTIES
        IMPORTED_LOCATION "${Meshoptimizer_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${Meshoptimizer_INCLUDE_DIR}")
endif()
