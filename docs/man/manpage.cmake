# Turns one scdoc page into a gzip-compressed roff page:
#   cmake -DSCDOC=scdoc -DGZIP=gzip -DSOURCE=page.1.scd -DOUTPUT=page.1.gz -P manpage.cmake
#
# The page's date (scdoc reads SOURCE_DATE_EPOCH) is the one the environment gives, as package
# builds do; else the time of the last commit that changed the page; else the file's own time.
# Either way the same source gives the same bytes, and "gzip -9n" leaves out name and time.
foreach(variable SCDOC GZIP SOURCE OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "manpage.cmake needs -D${variable}=...")
    endif()
endforeach()

function(page_date out)
    if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        return()
    endif()
    get_filename_component(folder ${SOURCE} DIRECTORY)
    execute_process(
        COMMAND git -C ${folder} log -1 --format=%ct -- ${SOURCE}
        OUTPUT_VARIABLE committed
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET
        RESULT_VARIABLE status)
    if(status EQUAL 0 AND committed MATCHES "^[0-9]+$")
        set(${out} "${committed}" PARENT_SCOPE)
        return()
    endif()
    file(TIMESTAMP ${SOURCE} modified "%s" UTC)
    set(${out} "${modified}" PARENT_SCOPE)
endfunction()

page_date(date)
set(ENV{SOURCE_DATE_EPOCH} "${date}")

# Written next to the result and renamed at the end, so that a failed step leaves no page that
# looks finished.
set(roff ${OUTPUT}.roff)
set(partial ${OUTPUT}.partial)
get_filename_component(output_folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_folder})

execute_process(
    COMMAND ${SCDOC}
    INPUT_FILE ${SOURCE}
    OUTPUT_FILE ${roff}
    ERROR_VARIABLE problem
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${roff})
    message(FATAL_ERROR "scdoc cannot read ${SOURCE}: ${problem}")
endif()

execute_process(
    COMMAND ${GZIP} -9n -c ${roff}
    OUTPUT_FILE ${partial}
    ERROR_VARIABLE problem
    RESULT_VARIABLE status)
file(REMOVE ${roff})
if(NOT status EQUAL 0)
    file(REMOVE ${partial})
    message(FATAL_ERROR "gzip failed on ${SOURCE}: ${problem}")
endif()
file(RENAME ${partial} ${OUTPUT})
