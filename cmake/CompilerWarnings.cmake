# The project's warnings for everything it compiles itself; they stop the
# build only with QVAPKG_WARNINGS_AS_ERRORS, which the presets and CI set, so
# that a host building with its own compiler and flags is not stopped by a
# warning that compiler adds.
function(qvapkg_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 $<$<BOOL:${QVAPKG_WARNINGS_AS_ERRORS}>:/WX>)
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wunused
      -Wnull-dereference -Wformat=2
      $<$<BOOL:${QVAPKG_WARNINGS_AS_ERRORS}>:-Werror>
      $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
  endif()
endfunction()
