# The WebAssembly build (emcmake cmake -S . -B build-web): the same core, with the platform
# files that need a desktop (SDL, the GL loader, FFmpeg, fontconfig, ENet, libffi) swapped for
# those of src/platform/web/. The libraries come from scripts/web_setup.sh's cache.
set(TAMBERLO_WEB_CACHE "$ENV{TAMBERLO_WEB_CACHE}")
if(NOT TAMBERLO_WEB_CACHE)
  if(DEFINED ENV{XDG_CACHE_HOME})
    set(TAMBERLO_WEB_CACHE "$ENV{XDG_CACHE_HOME}/tamberlo-web")
  else()
    set(TAMBERLO_WEB_CACHE "$ENV{HOME}/.cache/tamberlo-web")
  endif()
endif()
if(NOT EXISTS "${TAMBERLO_WEB_CACHE}/libs.cmake")
  message(FATAL_ERROR "No wasm libraries in ${TAMBERLO_WEB_CACHE}: run scripts/web_setup.sh first")
endif()
include("${TAMBERLO_WEB_CACHE}/libs.cmake")

add_library(tamberlo_web_libs INTERFACE)
foreach(prefix IN LISTS TAMBERLO_WEB_PREFIXES)
  target_include_directories(tamberlo_web_libs SYSTEM INTERFACE "${prefix}/include")
  if(EXISTS "${prefix}/include/freetype2")
    target_include_directories(tamberlo_web_libs SYSTEM INTERFACE "${prefix}/include/freetype2")
  endif()
endforeach()
# By full path: emcc takes some -l names (-lopenal) for its own JavaScript libraries.
foreach(name png16 jpeg gif freetype sqlite3 openal sndfile z)
  set(found "")
  foreach(prefix IN LISTS TAMBERLO_WEB_PREFIXES)
    if(NOT found AND EXISTS "${prefix}/lib/lib${name}.a")
      set(found "${prefix}/lib/lib${name}.a")
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "lib${name}.a is not in the wasm libraries: run scripts/web_setup.sh")
  endif()
  target_link_libraries(tamberlo_web_libs INTERFACE "${found}")
endforeach()

# What the tool chain's libraries lack (src/platform/web/compat/), given to every file.
add_compile_options(-include ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/compat/compat.h)
include_directories(SYSTEM src/platform/web/compat)

# The runner throws and catches (allocation failures, a game file that breaks off) as natively.
# Catching costs every call that may unwind a detour through JavaScript; OFF measures what that
# costs (a throw then ends the program).
option(TAMBERLO_WEB_EXCEPTIONS "Catch C++ exceptions in the wasm build" ON)
if(TAMBERLO_WEB_EXCEPTIONS)
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
endif()

file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS src/*.cpp)
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/sanitizer_defaults.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/main.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page_main.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/page_platform.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/no_canvas.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/gl_surface.cpp)
# Desktop-only platform files; src/platform/web/ has the browser's side of each.
foreach(file audio_device_sdl clipboard debug_window desktop dialog_host dialog_windows display
        error_dialog ffmpeg_library font_lookup game_window gl_device gl_surface_sdl
        graphics_stages load_window
        midi_synth native_calls net_transport sdl_input video_decoder)
  list(REMOVE_ITEM CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/${file}.cpp)
endforeach()
# No signal reaches the runner from outside: a page or node ends it by ending the program.
list(REMOVE_ITEM CORE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/system/stop_signals.cpp)
add_library(tamberlo_core STATIC ${CORE_SOURCES})
# No library is ever opened there, so the handle the desktop keeps goes unused.
set_source_files_properties(src/platform/web/native_calls.cpp PROPERTIES
  COMPILE_OPTIONS -Wno-unused-private-field)
target_include_directories(tamberlo_core PUBLIC src)
target_link_libraries(tamberlo_core PUBLIC tamberlo_web_libs)

# tamberlo for node: the host's files through node's file system (NODERAWFS), the exit status
# of main as the process's. The language's deep recursion needs the large stack the desktop
# runner gives its thread.
# Its graphics device has no canvas (src/platform/web/no_canvas.cpp).
add_executable(tamberlo src/platform/web/main.cpp src/platform/web/no_canvas.cpp)
target_link_libraries(tamberlo PRIVATE tamberlo_core)
set(TAMBERLO_WEB_NODE_FLAGS -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=64MB -sINITIAL_MEMORY=128MB)
target_link_options(tamberlo PRIVATE ${TAMBERLO_WEB_NODE_FLAGS}
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/node_env.js)
set_property(TARGET tamberlo APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/node_env.js)

# The <charconv> table of tests/web/charconv_table.h, compared with the native one by the tests.
# The page's runner (scripts/web.sh puts it in the page's folder): the GL device on the page's
# canvas through WebGL 2, the game file in the browser's memory file system. A frame wait
# yields to the browser (Asyncify), so the page stays alive while a game runs.
add_executable(tamberlo_page src/platform/web/page_main.cpp src/platform/web/page_platform.cpp
               src/platform/gl_device.cpp src/platform/web/gl_surface.cpp
               src/platform/graphics_stages.cpp)
target_link_libraries(tamberlo_page PRIVATE tamberlo_core)
target_link_options(tamberlo_page PRIVATE -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2 -sASYNCIFY -sASYNCIFY_STACK_SIZE=1048576 -sALLOW_MEMORY_GROWTH=1
  -sMAXIMUM_MEMORY=4GB -sTOTAL_STACK=64MB -sINITIAL_MEMORY=128MB -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=callMain,FS)

add_executable(charconv_print tests/web/charconv_print.cpp)
target_link_options(charconv_print PRIVATE ${TAMBERLO_WEB_NODE_FLAGS})

if(TAMBERLO_BENCH)
  # The script workloads, for bench/web_script.sh (one program at a time: no Lua side here).
  add_executable(bench_script bench/bench_script.cpp src/platform/web/no_canvas.cpp)
  target_link_libraries(bench_script PRIVATE tamberlo_core)
  target_compile_definitions(bench_script PRIVATE TAMBERLO_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_options(bench_script PRIVATE ${TAMBERLO_WEB_NODE_FLAGS})
endif()
