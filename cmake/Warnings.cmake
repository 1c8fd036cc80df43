# Our own targets build with every warning as an error; third-party headers
# come in as system includes so their warnings stay theirs. Value types leave
# optional fields to their defaults, so missing initialisers are not a fault.
# GCC 12 at -O3 reports `"text" + std::string` as an overlapping copy
# (GCC bug 105651), so -Wrestrict is off for GCC.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()
