# cmake -DRULES=demokit-layers.txt -DSOURCE_DIR=<tree> -P CheckLayers.cmake
# Holds the library folders' files to the rules demokit_check_layers writes
# (cmake/Demokit.cmake): a first line "folders ..." names the library
# folders, then each line names a file and the folders it builds on. A
# quoted include of a library folder's header that the file's line does not
# name is an include of a folder above (or beside) it, and fails the check
# with every such include listed. Forwarding headers, which keep an old
# include path working and say so in a comment starting with "Forwarding
# header", are left out: they point wherever the header went.
cmake_minimum_required(VERSION 3.25)
if(NOT RULES OR NOT SOURCE_DIR)
    message(FATAL_ERROR "usage: cmake -DRULES=file -DSOURCE_DIR=folder -P CheckLayers.cmake")
endif()
file(STRINGS ${RULES} lines)
list(POP_FRONT lines folders)
string(REPLACE " " ";" folders "${folders}")
list(POP_FRONT folders)

set(faults "")
set(checked 0)
foreach(line ${lines})
    string(REPLACE " " ";" allowed "${line}")
    list(POP_FRONT allowed file)
    file(STRINGS ${SOURCE_DIR}/${file} forwarding REGEX "^// Forwarding header")
    if(forwarding)
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(include ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/([^\"]*)\".*$" "\\1;\\2" parts "${include}")
        list(GET parts 0 included)
        list(GET parts 1 header)
        if(included IN_LIST folders AND NOT included IN_LIST allowed)
            list(JOIN allowed ", " allowed_text)
            string(APPEND faults "  ${file} includes ${included}/${header}, but builds only on ${allowed_text}\n")
        endif()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Includes of a folder that is not below:\n${faults}")
endif()
if(checked EQUAL 0)
    message(FATAL_ERROR "no file of ${RULES} checked")
endif()
message(STATUS "${checked} files of the library folders include only the folders they build on")
