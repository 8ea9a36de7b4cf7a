# QEVRA_SANITIZE=address,undefined (or thread) instruments every target of the build.
if(QEVRA_SANITIZE)
  add_compile_options(-fsanitize=${QEVRA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QEVRA_SANITIZE})
endif()
