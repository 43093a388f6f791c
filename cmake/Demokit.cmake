# demokit_library(NAME SOURCES ... DEPENDS ...)
# One static library per subsystem folder, exported as demokit::NAME.
# Public headers are included as "folder/Header.h" from the repository root.
function(demokit_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(demokit_${name} STATIC ${ARG_SOURCES})
    add_library(demokit::${name} ALIAS demokit_${name})
    target_include_directories(demokit_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(demokit_${name} PUBLIC ${ARG_DEPENDS})
endfunction()
