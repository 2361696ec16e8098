# The engine is one object library; the program adds main, the tests link the
# same objects, so what is tested is what ships.
gvn_glob_tree(GVN_ENGINE_SOURCES common server client launcher)
list(REMOVE_ITEM GVN_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/common/core/main.cpp)

add_library(gvn_engine OBJECT ${GVN_ENGINE_SOURCES})
target_include_directories(gvn_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(gvn_engine PUBLIC GVN_VERSION="${PROJECT_VERSION}")
target_link_libraries(gvn_engine PUBLIC
  game renderer menu sheet shared
  PkgConfig::SDL2 PkgConfig::FFMPEG PkgConfig::SODIUM PkgConfig::DEFLATE ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})

# gvn_host_definitions(SETTING COUNT OUT NAME...): the hosts a list setting
# names as the compile definitions NAME="host", once it is seen to name COUNT.
function(gvn_host_definitions setting count out)
  set(hosts ${${setting}})
  set(names ${ARGN})
  list(LENGTH hosts found)
  if(NOT found EQUAL count)
    message(FATAL_ERROR "${setting} must name ${count} hosts")
  endif()
  set(definitions)
  foreach(name host IN ZIP_LISTS names hosts)
    list(APPEND definitions ${name}="${host}")
  endforeach()
  set(${out} ${definitions} PARENT_SCOPE)
endfunction()

# Where the updater finds releases: the release page (host and project path)
# and the three hosts it may reach, the page's host first; the project's web
# page goes into the user agent.
set(GVN_RELEASE_PAGE "https://gorvane.org/gorvane" CACHE STRING "Release page of the updater")
set(GVN_RELEASE_HOSTS "gorvane.org;downloads.gorvane.org;objects.gorvane.org" CACHE STRING
    "The three hosts the updater may reach")
set(GVN_PROJECT_PAGE "https://gorvane.org" CACHE STRING "The project's web page")
gvn_host_definitions(GVN_RELEASE_HOSTS 3 gvn_release_hosts GVN_RELEASE_HOST_1 GVN_RELEASE_HOST_2 GVN_RELEASE_HOST_3)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/launcher/update/upd_hosts.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  GVN_RELEASE_PAGE="${GVN_RELEASE_PAGE}" ${gvn_release_hosts} GVN_PROJECT_PAGE="${GVN_PROJECT_PAGE}")

# Where the map browser goes: the map-sharing site's host, then the host of
# its image store, and the name its status lines and map index give the site.
set(GVN_MAPSITE_HOSTS "maps.gorvane.org;mapimages.gorvane.org" CACHE STRING
    "The map site's host, then its image store's")
set(GVN_MAPSITE_NAME "the map site" CACHE STRING "The map site's name in status lines and the map index")
gvn_host_definitions(GVN_MAPSITE_HOSTS 2 gvn_mapsite_hosts GVN_MAPSITE_HOST GVN_MAPSITE_STORE)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/launcher/mapsite/ms_site.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  ${gvn_mapsite_hosts} GVN_MAPSITE_NAME="${GVN_MAPSITE_NAME}")

add_executable(veldmark common/core/main.cpp)
target_link_libraries(veldmark PRIVATE gvn_engine)
gvn_export_engine_symbols(veldmark)
