# Script mode: installs the build in BUILD_DIR to a fresh prefix under
# WORK_DIR, then configures, builds and runs the consumer project in
# SOURCE_DIR against that prefix alone.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${result}): ${command}")
  endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
foreach(installed include/qvapkg/qvapkg.h share/doc/qvapkg/qvapkg-command.md)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "the install lacks ${installed}")
  endif()
endforeach()
file(GLOB tool "${prefix}/bin/qvapkg*")
if(NOT tool)
  message(FATAL_ERROR "the install lacks the qvapkg tool")
endif()

run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" -G Ninja
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_BUILD_TYPE=Debug"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}")
run("${CMAKE_COMMAND}" --build "${WORK_DIR}/build")
run("${WORK_DIR}/build/consumer")

# --help names the installed page of the commands, and that page is there.
execute_process(COMMAND "${tool}" --help RESULT_VARIABLE result OUTPUT_VARIABLE help)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "failed (${result}): ${tool} --help")
endif()
string(REGEX MATCH "[^ \n]*share/doc/qvapkg/qvapkg-command\\.md" page "${help}")
if(NOT page OR NOT EXISTS "${page}")
  message(FATAL_ERROR "qvapkg --help names no installed page of the commands:\n${help}")
endif()
