# Fails unless LIBRARY exports exactly the three functions of the host
# interface.
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  # Lines look like "000000000001a2b0 T OpenUrl".
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exported)
set(expected FreeApkData GetTessleInterface OpenUrl)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY} are '${exported}', expected '${expected}'")
endif()
message(STATUS "exports: ${exported}")
