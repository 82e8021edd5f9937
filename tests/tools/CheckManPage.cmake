# Renders the manual page PAGE with GROFF, warnings on, and checks that it has its name
# and an entry for each of the tool's options.
# -P-cbou: plain text, no overstriking for bold and underlined letters.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -P-cbou ${PAGE} RESULT_VARIABLE Status
                OUTPUT_VARIABLE Text ERROR_VARIABLE Warnings)
if(NOT Status EQUAL 0 OR NOT Warnings STREQUAL "")
  message(FATAL_ERROR "groff: status ${Status}\n${Warnings}")
endif()
foreach(Expected "NAME" "pix32-resize - resize pictures" "--size" "--resampler" "--src-rect" "--help"
                 "--version")
  string(FIND "${Text}" "${Expected}" At)
  if(At EQUAL -1)
    message(FATAL_ERROR "the manual page has no \"${Expected}\":\n${Text}")
  endif()
endforeach()
