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

add_executable(veldmark common/core/main.cpp)
target_link_libraries(veldmark PRIVATE gvn_engine)
gvn_export_engine_symbols(veldmark)
