# Our own targets build with every warning as an error; third-party headers
# come in as system includes so their warnings stay theirs. Value types leave
# optional fields to their defaults, so missing initialisers are not a fault.
# GCC 12 at -O3 reports std::string's operator+ as overlapping copies
# (-Wrestrict, GCC bug 105651), a false alarm in the library's own code.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
                         $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()
