# Renders the manual page PAGE with GROFF, warnings on, and checks that it has its name,
# its sections, an entry for each of the tool's options, and each example on a line of its
# own.
# -P-cbou: plain text, no overstriking for bold and underlined letters.
# -rLL: lines long enough that no example is wrapped.
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -rLL=200n -P-cbou ${PAGE} RESULT_VARIABLE Status
                OUTPUT_VARIABLE Text ERROR_VARIABLE Warnings)
if(NOT Status EQUAL 0 OR NOT Warnings STREQUAL "")
  message(FATAL_ERROR "groff: status ${Status}\n${Warnings}")
endif()
foreach(Expected "NAME" "pix32-resize - resize pictures" "\nSYNOPSIS\n" "\nDESCRIPTION\n       Resizes "
                 "\nEXIT STATUS\n" "\nEXAMPLES\n" "--size" "--resampler" "--src-rect" "--help" "--version"
                 "\n       pix32-resize in.bmp out.bmp --size 640x480 --resampler nearest\n"
                 "\n       pix32-resize -o thumbs --size '320x320>' --name '{stem}_{w}x{h}.{ext}' *.jpg\n"
                 "\n       cat in.png | pix32-resize --format png --size 100x100 - - > out.png\n")
  string(FIND "${Text}" "${Expected}" At)
  if(At EQUAL -1)
    message(FATAL_ERROR "the manual page has no \"${Expected}\":\n${Text}")
  endif()
endforeach()
