# Builds each probe target of tests/layers in the build tree BUILD_DIR and checks the outcome:
# a target expected to build must build; any other must fail, and its output must match the
# expected reason, so that a probe failing for another reason (a typo, a missing file) is caught.
#   cmake -DBUILD_DIR=<build tree> -DPROBES=<file that sets VT_PROBES> -P Probe.cmake
include(${PROBES})
set(_wrong "")
foreach(probe ${VT_PROBES})
  string(FIND "${probe}" "=" _at)
  string(SUBSTRING "${probe}" 0 ${_at} _target)
  math(EXPR _at "${_at} + 1")
  string(SUBSTRING "${probe}" ${_at} -1 _expected)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${_target}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(_expected STREQUAL "builds")
    if(NOT _rc EQUAL 0)
      string(APPEND _wrong "\n${_target} should build, but:\n${_out}")
    endif()
  elseif(_rc EQUAL 0)
    string(APPEND _wrong "\n${_target} built, but should fail (${_expected}):\n${_out}")
  elseif(NOT _out MATCHES "${_expected}")
    string(APPEND _wrong "\n${_target} failed, but not for the reason expected (${_expected}):\n${_out}")
  else()
    message(STATUS "${_target}: refused as expected")
  endif()
endforeach()
if(_wrong)
  message(FATAL_ERROR "The layers leak:${_wrong}")
endif()
