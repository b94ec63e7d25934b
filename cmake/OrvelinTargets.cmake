# Settings every target of our own gets: strict warnings, kept private so that they never
# reach the code of others.
function(orvelin_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
endfunction()
