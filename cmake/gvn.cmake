# gvn_glob(VAR dir...): the .cpp files of the given folders. Sources are
# globbed so a new file needs no edit here.
function(gvn_glob out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Symbols the program exports to the modules it links (a module calls back
# into the engine through these names).
set(GVN_DYNLIST ${CMAKE_SOURCE_DIR}/common/veldmark.dynlist)

# Only the listed names: the rest of the engine stays private to the program.
function(gvn_export_engine_symbols target)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${GVN_DYNLIST})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${GVN_DYNLIST})
endfunction()
