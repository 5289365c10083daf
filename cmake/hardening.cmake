# The hardening Debian builds its own packages with: checked string and memory functions,
# stack protection, and relocations resolved and made read-only at start. The sanitizer build
# leaves the checked functions out, as ASan does that work and the two do not mix.
if(NOT ZENTRANA_SANITIZE)
    add_compile_options(-fstack-protector-strong
                        $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
