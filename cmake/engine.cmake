# The engine is one object library; the program adds main, the tests link the
# same objects, so what is tested is what ships.
gvn_glob_tree(GVN_ENGINE_SOURCES common server client launcher)
list(REMOVE_ITEM GVN_ENGINE_SOURCES ${CMAKE_SOURCE_DIR}/common/core/main.cpp)

add_library(gvn_engine OBJECT ${GVN_ENGINE_SOURCES})
target_include_directories(gvn_engine PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(gvn_engine PUBLIC GVN_VERSION="${PROJECT_VERSION}")
target_link_libraries(gvn_engine PUBLIC
  game renderer menu sheet shared
  PkgConfig::SDL2 PkgConfig::FFMPEG ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})

add_executable(veldmark common/core/main.cpp)
target_link_libraries(veldmark PRIVATE gvn_engine)
gvn_export_engine_symbols(veldmark)
