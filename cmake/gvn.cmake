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

# gvn_glob_tree(VAR dir...): the same, also in the concern folders inside.
function(gvn_glob_tree out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Symbols the program exports to the modules it links (a module calls back
# into the engine through these names).
set(GVN_DYNLIST ${CMAKE_SOURCE_DIR}/common/core/veldmark.dynlist)

# Only the listed names: the rest of the engine stays private to the program.
function(gvn_export_engine_symbols target)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${GVN_DYNLIST})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${GVN_DYNLIST})
endfunction()

# The reference data the tests read at run time (it is never copied into the
# project): GVN_FIXTURES_DIR from the environment or the cache, else a
# shared/fixtures folder beside this checkout, beside one of its parents, or
# beside the checkout it was cloned from.
function(gvn_find_fixtures out)
  set(candidates "$ENV{GVN_FIXTURES_DIR}")
  set(dir "${CMAKE_SOURCE_DIR}")
  while(TRUE)
    list(APPEND candidates "${dir}/../shared/fixtures" "${dir}/shared/fixtures")
    get_filename_component(parent "${dir}" DIRECTORY)
    if(parent STREQUAL dir)
      break()
    endif()
    set(dir "${parent}")
  endwhile()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} config --get remote.origin.url
                    OUTPUT_VARIABLE origin OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(origin AND IS_DIRECTORY "${origin}")
      list(APPEND candidates "${origin}/../shared/fixtures")
    endif()
  endif()
  foreach(candidate ${candidates})
    if(candidate AND EXISTS "${candidate}/jass/common.j")
      get_filename_component(found "${candidate}" ABSOLUTE)
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

# gvn_quick_start(target): for a tool started once for each small job, whose
# start is much of its time: the C++ runtime and the compression libraries
# are linked in (mapping and relocating libstdc++ alone costs about a
# millisecond at every start) and the engine's parts it never calls are
# left out. The sanitizers need their runtimes shared, so they keep it all.
find_library(GVN_DEFLATE_STATIC NAMES libdeflate.a)
find_library(GVN_ZLIB_STATIC NAMES libz.a)
function(gvn_quick_start target)
  if(GVN_SANITIZE OR GVN_TSAN OR GVN_FUZZ)
    return()
  endif()
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
  # Taken ahead of the shared ones the engine's layer names, which are then
  # not needed.
  foreach(library ${GVN_DEFLATE_STATIC} ${GVN_ZLIB_STATIC})
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
endfunction()
