# yorv_static_pkg(NAME module...): an interface target NAME with the modules'
# headers and their static archives (each name pkg-config lists for a static
# link, where lib<name>.a is there; the C library's parts and anything
# without an archive stay shared).
# Small libraries go into the program itself: a shared one stood in the
# program's global scope, which every symbol look-up of the GL driver walks.
function(yorv_static_pkg name)
  pkg_check_modules(YORV_${name} REQUIRED ${ARGN})
  set(archives)
  set(shared)
  foreach(lib ${YORV_${name}_STATIC_LIBRARIES})
    set(YORV_STATIC_${lib})
    if(NOT lib MATCHES "^(c|m|dl|rt|pthread)$")
      find_library(YORV_STATIC_${lib} NAMES lib${lib}.a HINTS ${YORV_${name}_STATIC_LIBRARY_DIRS} NO_CACHE)
    endif()
    if(YORV_STATIC_${lib})
      list(APPEND archives ${YORV_STATIC_${lib}})
    else()
      list(APPEND shared ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES archives)
  list(REMOVE_DUPLICATES shared)
  add_library(${name} INTERFACE)
  target_include_directories(${name} SYSTEM INTERFACE ${YORV_${name}_STATIC_INCLUDE_DIRS})
  target_compile_options(${name} INTERFACE ${YORV_${name}_STATIC_CFLAGS_OTHER})
  # A group: the archives call each other in no one order.
  string(REPLACE ";" "," grouped "${archives}")
  target_link_libraries(${name} INTERFACE "$<LINK_GROUP:RESCAN,${grouped}>" ${shared})
endfunction()
