# The native package builder: `velbuild`, built with the host compiler from the
# same sources as VelBuild.exe (the builder and the parts of containers/ and
# runtime/ it uses), against Debian's zlib, liblzma, OpenSSL's libcrypto (the
# digests) and the header-only toml++. Each of those folders' CMakeLists.txt
# names its files for this build in its `if(NOT WIN32)` part; the POSIX forms
# of the platform parts (NAME_posix.cpp) stand in for the Windows ones.
#
# Every package carries programs of the Windows build (the runtime Setup.exe,
# VelDel.exe, regX64.exe): VEL_RUNTIME_DIR names the folder that holds them
# (tools/build.sh passes the Windows build's bin/), and they are linked beside
# velbuild, where the builder looks for them as VelBuild.exe does beside itself.

set(VEL_NATIVE ON)
add_compile_options(-Wall -Wextra)
include_directories(${CMAKE_SOURCE_DIR})

find_package(ZLIB REQUIRED)
find_package(LibLZMA REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_path(VEL_TOMLPP_INCLUDE toml++/toml.h REQUIRED
          DOC "toml++ headers (Debian's libtomlplusplus-dev)")

set(VEL_RUNTIME_DIR "" CACHE PATH
    "Folder with the Windows build's Setup.exe, VelDel.exe and regX64.exe that packages carry")

# vel_native_library(NAME SOURCES FILE... [DEPS LIB...])
#   the library of the files named (a folder whose builder part is a subset);
# vel_native_library(NAME ALL [EXCEPT FILE...] [DEPS LIB...])
#   every .cpp directly in the folder but the Windows forms of the platform
#   parts (NAME_win.cpp) and the Windows-only files named.
# A file named that does not exist stops the configuration, so that a list
# cannot silently fall behind the folder.
function(vel_native_library name)
  cmake_parse_arguments(ARG "ALL" "" "SOURCES;EXCEPT;DEPS" ${ARGN})
  foreach(file IN LISTS ARG_SOURCES ARG_EXCEPT)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: ${file} does not exist")
    endif()
  endforeach()
  if(ARG_ALL)
    file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
    if(ARG_EXCEPT)
      list(REMOVE_ITEM sources ${ARG_EXCEPT})
    endif()
  else()
    set(sources ${ARG_SOURCES})
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

add_subdirectory(runtime)
add_subdirectory(containers)
add_subdirectory(builder)

# The Windows programs beside velbuild.
if(VEL_RUNTIME_DIR)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  foreach(program Setup.exe VelDel.exe regX64.exe)
    file(CREATE_LINK ${VEL_RUNTIME_DIR}/${program} ${CMAKE_BINARY_DIR}/bin/${program} SYMBOLIC)
  endforeach()
endif()
