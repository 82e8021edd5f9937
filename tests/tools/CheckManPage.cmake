# Renders the manual page PAGE with GROFF, warnings on, and checks that it has a synopsis
# and an entry for each of the tool's options.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE} RESULT_VARIABLE Status
                OUTPUT_VARIABLE Text ERROR_VARIABLE Warnings)
if(NOT Status EQUAL 0 OR NOT Warnings STREQUAL "")
  message(FATAL_ERROR "groff: status ${Status}\n${Warnings}")
endif()
# groff marks bold and underlined letters with backspaces in terminal output.
string(REGEX REPLACE ".\b" "" Text "${Text}")
foreach(Expected "NAME" "pix32-resize - resize pictures" "--size" "--resampler" "--src-rect" "--help"
                 "--version")
  string(FIND "${Text}" "${Expected}" At)
  if(At EQUAL -1)
    message(FATAL_ERROR "the manual page has no \"${Expected}\":\n${Text}")
  endif()
endforeach()
