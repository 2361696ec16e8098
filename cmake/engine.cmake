# The engine is one object library; the program adds main, the tests link the
# same objects, so what is tested is what ships.
gvn_glob_tree(GVN_ENGINE_SOURCES common server client launcher)
list(REMOVE_ITEM GVN_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/common/core/main.cpp)

add_library(gvn_engine OBJECT ${GVN_ENGINE_SOURCES})
target_include_directories(gvn_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(gvn_engine PUBLIC GVN_VERSION="${PROJECT_VERSION}")
target_link_libraries(gvn_engine PUBLIC
  game renderer menu sheet shared
  PkgConfig::SDL2 PkgConfig::FFMPEG PkgConfig::SODIUM ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})

# Where the updater finds releases: the release page (host and project path)
# and the three hosts it may reach, the page's host first; the project's web
# page goes into the user agent.
set(GVN_RELEASE_PAGE "https://gorvane.org/gorvane" CACHE STRING "Release page of the updater")
set(GVN_RELEASE_HOSTS "gorvane.org;downloads.gorvane.org;objects.gorvane.org" CACHE STRING
    "The three hosts the updater may reach")
set(GVN_PROJECT_PAGE "https://gorvane.org" CACHE STRING "The project's web page")
list(LENGTH GVN_RELEASE_HOSTS gvn_host_count)
if(NOT gvn_host_count EQUAL 3)
  message(FATAL_ERROR "GVN_RELEASE_HOSTS must name three hosts")
endif()
list(GET GVN_RELEASE_HOSTS 0 gvn_host_1)
list(GET GVN_RELEASE_HOSTS 1 gvn_host_2)
list(GET GVN_RELEASE_HOSTS 2 gvn_host_3)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/launcher/update/upd_hosts.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  GVN_RELEASE_PAGE="${GVN_RELEASE_PAGE}" GVN_RELEASE_HOST_1="${gvn_host_1}" GVN_RELEASE_HOST_2="${gvn_host_2}"
  GVN_RELEASE_HOST_3="${gvn_host_3}" GVN_PROJECT_PAGE="${GVN_PROJECT_PAGE}")

# Where the map browser goes: the map-sharing site's host, then the host of
# its image store, and the name its status lines and map index give the site.
set(GVN_MAPSITE_HOSTS "maps.gorvane.org;mapimages.gorvane.org" CACHE STRING
    "The map site's host, then its image store's")
set(GVN_MAPSITE_NAME "the map site" CACHE STRING "The map site's name in status lines and the map index")
list(LENGTH GVN_MAPSITE_HOSTS gvn_mapsite_count)
if(NOT gvn_mapsite_count EQUAL 2)
  message(FATAL_ERROR "GVN_MAPSITE_HOSTS must name two hosts")
endif()
list(GET GVN_MAPSITE_HOSTS 0 gvn_mapsite_host)
list(GET GVN_MAPSITE_HOSTS 1 gvn_mapsite_store)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/launcher/mapsite/ms_site.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  GVN_MAPSITE_HOST="${gvn_mapsite_host}" GVN_MAPSITE_STORE="${gvn_mapsite_store}"
  GVN_MAPSITE_NAME="${GVN_MAPSITE_NAME}")

add_executable(veldmark common/core/main.cpp)
target_link_libraries(veldmark PRIVATE gvn_engine)
gvn_export_engine_symbols(veldmark)
