# Writes the SHA-256 of a module into "<module>.sha256" beside it, as
# sha256sum writes it; the shell loads only a module that matches.
#   cmake -DMODULE=path/to/module.so -P ModuleDigest.cmake
cmake_minimum_required(VERSION 3.25)
file(SHA256 "${MODULE}" sum)
get_filename_component(name "${MODULE}" NAME)
file(WRITE "${MODULE}.sha256" "${sum}  ${name}\n")
