# The engine in two layers. The lower one (commands, console variables,
# messages and the channel, the file system, the archive and map readers)
# needs neither SDL nor FFmpeg nor any outside module but the small sibling
# libraries, so the tools link it alone and start in a few milliseconds. The
# upper one is the program: the server, the client, the launcher, and the
# start-up and frame loop that drive them all.
set(GVN_PROGRAM_CORE_SOURCES
  ${CMAKE_SOURCE_DIR}/common/core/main.cpp
  ${CMAKE_SOURCE_DIR}/common/core/com_main.cpp
  ${CMAKE_SOURCE_DIR}/common/core/com_frame.cpp
  ${CMAKE_SOURCE_DIR}/common/core/com_commands.cpp
  ${CMAKE_SOURCE_DIR}/common/core/server_worker.cpp)
# Opening a regular disk file without waiting, the way every loose read goes:
# also linked by the tools that do not take the engine.
set(GVN_REGULAR_SOURCES ${CMAKE_SOURCE_DIR}/common/files/fs_regular.cpp)
add_library(gvn_regular STATIC ${GVN_REGULAR_SOURCES})
target_include_directories(gvn_regular PUBLIC ${CMAKE_SOURCE_DIR})
gvn_glob_tree(GVN_COMMON_SOURCES common)
list(REMOVE_ITEM GVN_COMMON_SOURCES ${GVN_PROGRAM_CORE_SOURCES} ${GVN_REGULAR_SOURCES})
add_library(gvn_common OBJECT ${GVN_COMMON_SOURCES})
target_include_directories(gvn_common PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(gvn_common PUBLIC GVN_VERSION="${PROJECT_VERSION}")
target_link_libraries(gvn_common PUBLIC gvn_regular
  sheet shared PkgConfig::DEFLATE ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})

# The launcher's drawing kit, a layer of its own under the launcher's pages
# (with the text helpers below both): it draws through the renderer's table
# and reaches nothing above it. The build stops at a kit file that includes
# anything else, and the kit's tests link the kit alone, so a call into a
# page does not link either.
set(GVN_LAUNCHER_TEXT_SOURCES ${CMAKE_SOURCE_DIR}/launcher/la_text.cpp)
add_library(gvn_launcher_text OBJECT ${GVN_LAUNCHER_TEXT_SOURCES})
target_include_directories(gvn_launcher_text PUBLIC ${CMAKE_SOURCE_DIR})
gvn_glob(GVN_KIT_SOURCES launcher/kit)
file(GLOB GVN_KIT_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/launcher/kit/*.h)
set(gvn_kit_stamp ${CMAKE_BINARY_DIR}/gvn_kit_includes.stamp)
add_custom_command(OUTPUT ${gvn_kit_stamp}
  COMMAND ${CMAKE_COMMAND} "-DFILES=${GVN_KIT_SOURCES};${GVN_KIT_HEADERS}"
          "-DALLOW=^(launcher/kit/|launcher/la_text[.]h$|client/client[.]h$|common/api/|common/core/com[.]h$)"
          "-DLAYER=the drawing kit" -DSTAMP=${gvn_kit_stamp} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  DEPENDS ${GVN_KIT_SOURCES} ${GVN_KIT_HEADERS} ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
  COMMENT "The drawing kit includes nothing above it" VERBATIM)
add_custom_target(gvn_kit_layering DEPENDS ${gvn_kit_stamp})
add_library(gvn_kit OBJECT ${GVN_KIT_SOURCES})
target_include_directories(gvn_kit PUBLIC ${CMAKE_SOURCE_DIR})
add_dependencies(gvn_kit gvn_kit_layering)

gvn_glob_tree(GVN_PROGRAM_SOURCES server client launcher)
list(APPEND GVN_PROGRAM_SOURCES ${GVN_PROGRAM_CORE_SOURCES})
list(REMOVE_ITEM GVN_PROGRAM_SOURCES ${CMAKE_SOURCE_DIR}/common/core/main.cpp ${GVN_LAUNCHER_TEXT_SOURCES}
     ${GVN_KIT_SOURCES})
add_library(gvn_program OBJECT ${GVN_PROGRAM_SOURCES})
target_link_libraries(gvn_program PUBLIC gvn_common
  game renderer menu PkgConfig::SDL2 PkgConfig::FFMPEG PkgConfig::SODIUM)

# Every layer, for the program and for whatever tests or drives it whole.
add_library(gvn_engine INTERFACE)
target_sources(gvn_engine INTERFACE $<TARGET_OBJECTS:gvn_common> $<TARGET_OBJECTS:gvn_launcher_text>
               $<TARGET_OBJECTS:gvn_kit> $<TARGET_OBJECTS:gvn_program>)
target_link_libraries(gvn_engine INTERFACE gvn_program)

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

# The public key releases are checked with: a file of 64 hexadecimal digits
# (scripts/sign-release.sh key prints one). Empty: the installation's
# share/vidavazo-3/update-key.pub, and without that, updates are off.
set(GVN_RELEASE_KEY_FILE "" CACHE FILEPATH "Public key file the updater checks releases with")
if(GVN_RELEASE_KEY_FILE)
  file(READ "${GVN_RELEASE_KEY_FILE}" gvn_release_key)
  string(STRIP "${gvn_release_key}" gvn_release_key)
  if(NOT gvn_release_key MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "GVN_RELEASE_KEY_FILE must hold 64 hexadecimal digits")
  endif()
  string(LENGTH "${gvn_release_key}" gvn_release_key_length)
  if(NOT gvn_release_key_length EQUAL 64)
    message(FATAL_ERROR "GVN_RELEASE_KEY_FILE must hold 64 hexadecimal digits")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${GVN_RELEASE_KEY_FILE}")
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/launcher/update/upd_sign.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    GVN_RELEASE_KEY="${gvn_release_key}")
endif()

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
