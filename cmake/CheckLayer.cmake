# Refuses the include lines a layer may not write (see add_vt_layer in the top-level CMakeLists.txt).
#   cmake -DFILES=<sources> -DLAYER=<folder> -DUSES=<folders> -DFOLDERS=<every code folder>
#         -DWINDOWS=<ON|OFF> -DSTAMP=<file> -P CheckLayer.cmake
# Every layer: no path relative to the including file ("../"), no absolute path, no include by
# macro (its path cannot be checked), no folder other than its own and those it uses. A layer
# without windows: no Qt GUI header written with its module path and no form's ui_ header either.
# The include roots of the build hold the rest (a layer sees only the folders it links).
set(_include "^[ \t]*#[ \t]*include(_next)?[ \t]*")
set(_rules
  "a path relative to the file=${_include}[<\"][^>\"]*\\.\\.[/\\\\]"
  "an absolute path=${_include}[<\"]([/\\\\]|[A-Za-z]:)"
  "an include by macro=^[ \t]*#[ \t]*include(_next)?([ \t]+[^<\" \t]|[^<\" \t_])")
if(NOT WINDOWS)
  list(APPEND _rules "a window=${_include}[<\"](QtGui/|QtWidgets/|QtPrintSupport/|Qsci/|ui_)")
endif()
set(_others ${FOLDERS})
list(REMOVE_ITEM _others ${LAYER} ${USES})
if(_others)
  list(JOIN _others "|" _alternatives)
  list(APPEND _rules "a folder ${LAYER}/ does not use=${_include}[<\"](${_alternatives})/")
endif()

set(_bad "")
foreach(f ${FILES})
  file(STRINGS "${f}" _lines REGEX "#")
  foreach(line ${_lines})
    foreach(rule ${_rules})
      string(FIND "${rule}" "=" _at)
      string(SUBSTRING "${rule}" 0 ${_at} _why)
      math(EXPR _at "${_at} + 1")
      string(SUBSTRING "${rule}" ${_at} -1 _pattern)
      if(line MATCHES "${_pattern}")
        string(APPEND _bad "\n  ${f}: ${line}    (${_why})")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(_bad)
  message(FATAL_ERROR "${LAYER}/ may not include these:${_bad}")
endif()
file(TOUCH "${STAMP}")
