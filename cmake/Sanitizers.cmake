# QVAPKG_SANITIZE applies to every target of the build, so the core, the shared
# library and the tests are instrumented alike.
if(QVAPKG_SANITIZE)
  string(REPLACE "," ";" _qvapkg_sanitizers "${QVAPKG_SANITIZE}")
  foreach(_sanitizer IN LISTS _qvapkg_sanitizers)
    add_compile_options(-fsanitize=${_sanitizer})
    add_link_options(-fsanitize=${_sanitizer})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()
