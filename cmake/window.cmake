# The window program: the page built with Vite, embedded Brotli-compressed, and the GTK/WebKit
# layer. Included by the top CMakeLists when BRINDLEMAR_WINDOW is ON.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
find_program(NPM_PROGRAM npm REQUIRED)

set(WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
set(EMBEDDED_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)

file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS ${WEB_DIR}/src/* ${WEB_DIR}/public/*)
set(WEB_CONFIG_FILES
  ${WEB_DIR}/index.html ${WEB_DIR}/package.json ${WEB_DIR}/package-lock.json ${WEB_DIR}/vite.config.ts
  ${WEB_DIR}/tailwind.config.js ${WEB_DIR}/postcss.config.js ${WEB_DIR}/tsconfig.json)

add_custom_command(
  OUTPUT ${WEB_DIST}/index.html
  COMMAND ${NPM_PROGRAM} run --silent build -- --outDir ${WEB_DIST} --emptyOutDir --logLevel warn
  WORKING_DIRECTORY ${WEB_DIR}
  DEPENDS ${WEB_SOURCES} ${WEB_CONFIG_FILES}
  COMMENT "Building the page"
  VERBATIM)

add_executable(brindlemar-embed-assets src/platform/embed_assets_main.cpp)
target_link_libraries(brindlemar-embed-assets PRIVATE brindlemar_core)

add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_CPP}
  COMMAND brindlemar-embed-assets ${WEB_DIST} ${EMBEDDED_ASSETS_CPP}
  DEPENDS brindlemar-embed-assets ${WEB_DIST}/index.html
  COMMENT "Embedding the page"
  VERBATIM)

# The generated table stands alone in any unity build: it is a large file of byte literals that change
# with every page build, which would otherwise recompile whichever batch holds it, and its own
# anonymous names (kAsset0, ...) are the generator's, not ours to keep apart from a batch's.
set_source_files_properties(${EMBEDDED_ASSETS_CPP} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# Compiled once for the window and the start-up benchmark, which reports the page's sizes.
add_library(brindlemar_embedded_assets OBJECT ${EMBEDDED_ASSETS_CPP})
target_include_directories(brindlemar_embedded_assets PRIVATE ${CMAKE_SOURCE_DIR}/src)

file(GLOB GTK_SOURCES CONFIGURE_DEPENDS src/platform/gtk/*.cpp)
# The GTK layer's build tools (*_main.cpp) are programs of their own.
list(FILTER GTK_SOURCES EXCLUDE REGEX "_main\\.cpp$")
add_executable(brindlemar src/lib/brindlemar_main.cpp ${GTK_SOURCES})
target_link_libraries(brindlemar PRIVATE brindlemar_embedded_assets brindlemar_core PkgConfig::GTK3 PkgConfig::WEBKIT)
brindlemar_clear_freed_memory(brindlemar)

# The start-up benchmark's baseline: a bare WebKitGTK window loading an empty page from a custom
# scheme, timed against the application in the same run.
add_executable(brindlemar-bare-window bench/window/bare_window_main.cpp)
target_link_libraries(brindlemar-bare-window PRIVATE PkgConfig::GTK3 PkgConfig::WEBKIT)

if(TARGET brindlemar-bench)
  target_compile_definitions(brindlemar-bench PRIVATE
    BRINDLEMAR_WINDOW_BINARY="$<TARGET_FILE:brindlemar>"
    BRINDLEMAR_BARE_WINDOW_BINARY="$<TARGET_FILE:brindlemar-bare-window>")
  # No build-order dependency on the two windows: the bench's files need nothing of theirs, and
  # one would hold them back behind the page build. `make bench` builds every target first.
  target_link_libraries(brindlemar-bench PRIVATE brindlemar_embedded_assets)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)
