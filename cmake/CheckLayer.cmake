# Refuses an include that reaches above its layer (see the top-level CMakeLists.txt): run with
# -DFILES=<sources> -DPATTERN=<regex of forbidden include lines> -DLAYER=<folder> -DSTAMP=<file>.
set(_bad "")
foreach(f ${FILES})
  file(STRINGS "${f}" _hits REGEX "${PATTERN}")
  foreach(h ${_hits})
    string(APPEND _bad "\n  ${f}: ${h}")
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "${LAYER}/ may not include windows or the layers above it:${_bad}")
endif()
file(TOUCH "${STAMP}")
