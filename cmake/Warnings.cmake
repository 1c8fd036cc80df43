# Our own targets build with every warning on; third-party headers come in as
# system includes so their warnings stay theirs. Value types leave optional
# fields to their defaults, so missing initialisers are not a fault. The
# Makefile and CI turn warnings into errors (VELMORA_WERROR); a compiler
# other than the one we test with may still build with them as warnings.
# Known false alarms of GCC 12 are silenced where they occur, except one
# that comes with an everyday idiom: at -O3 it takes `"text" + std::string`
# for an overlapping copy (GCC bug 105651), so -Wrestrict is off for GCC.
# Likewise, in optimised builds GCC 12 takes a std::variant or std::optional
# that is plainly set for "maybe uninitialized" once inlined through a few
# lambdas (GCC bug 80635); the sanitizer build keeps the warning.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>
                         $<$<AND:$<CXX_COMPILER_ID:GNU>,$<NOT:$<CONFIG:Debug>>>:-Wno-maybe-uninitialized>
                         $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
endfunction()
