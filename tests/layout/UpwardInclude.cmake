# cmake -DCHECK=CheckLayers.cmake -DWORK=<scratch folder> -P UpwardInclude.cmake
# The layer check on a tree of two folders made here: a lower one whose
# header includes the upper one must fail naming that include, while a
# forwarding header doing the same and the upper folder's include of the
# lower one pass; with the lower folder allowed the upper one, all passes.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/lower/Low.h "#pragma once\n#include \"lower/Old.h\"\n  #  include \"upper/Up.h\"\n#include <GL/gl.h>\n")
file(WRITE ${WORK}/lower/Old.h "#pragma once\n\n// Forwarding header, kept for one release.\n#include \"upper/Up.h\"\n")
file(WRITE ${WORK}/upper/Up.h "#pragma once\n#include \"lower/Low.h\"\n#include \"tests/Helper.h\"\n")

function(run_check rules expect_failure expected_output)
    file(WRITE ${WORK}/rules.txt "${rules}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK}/rules.txt -DSOURCE_DIR=${WORK} -P ${CHECK}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(output "${out}${err}")
    if(expect_failure AND status EQUAL 0)
        message(FATAL_ERROR "the upward include passed the check:\n${output}")
    endif()
    if(NOT expect_failure AND NOT status EQUAL 0)
        message(FATAL_ERROR "a tree without an upward include failed the check:\n${output}")
    endif()
    string(FIND "${output}" "${expected_output}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the check did not say \"${expected_output}\":\n${output}")
    endif()
    string(FIND "${output}" "Old.h includes" forwarded)
    if(NOT forwarded EQUAL -1)
        message(FATAL_ERROR "the forwarding header was held to the layers:\n${output}")
    endif()
endfunction()

set(files "lower/Low.h lower\nlower/Old.h lower\nupper/Up.h upper lower\n")
run_check("folders lower upper\n${files}" TRUE "lower/Low.h includes upper/Up.h, but builds only on lower")
string(REPLACE "lower/Low.h lower\n" "lower/Low.h lower upper\n" allowed "${files}")
run_check("folders lower upper\n${allowed}" FALSE "2 files of the library folders include only")
file(REMOVE_RECURSE ${WORK})
