# Our own targets build with every warning on; third-party headers come in as
# system includes so their warnings stay theirs. Value types leave optional
# fields to their defaults, so missing initialisers are not a fault. The
# Makefile and CI turn warnings into errors (VELMORA_WERROR); a compiler
# other than the one we test with may still build with them as warnings.
# Known false alarms of GCC 12 are silenced where they occur, not here.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                         $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
endfunction()
