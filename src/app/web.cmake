# The web version: the same game on the page's backend in a browser page. The page's file system
# holds the assets and the deployment settings (preloaded), and the profile in /profile.
add_library(zarnavo_desktop_app STATIC desktop_keys.cpp desktop_setup.cpp web_run.cpp)
target_link_libraries(zarnavo_desktop_app PUBLIC zarnavo_app zarnavo_web PRIVATE zarnavo_warnings)
target_compile_definitions(zarnavo_app PRIVATE ZARNAVO_DEFAULT_ASSET_DIR="/assets"
  ZARNAVO_DEPLOYMENT_FILE="/config/deployment.ini" ZARNAVO_INSTALLED_DATA_DIR="../assets")

# The assets as a page downloads them: without the window's icon, the PNG files recompressed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(web_assets ${CMAKE_BINARY_DIR}/web-assets)
set(web_assets_stamp ${CMAKE_BINARY_DIR}/web-assets.stamp)
add_custom_target(zarnavo_web_assets
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/assets/web_assets.py ${ZARNAVO_ASSET_DIR} ${web_assets}
          ${web_assets_stamp}
  BYPRODUCTS ${web_assets_stamp}
  COMMENT "Writing the page's assets"
  VERBATIM)

add_executable(zarnavo web_main.cpp)
add_dependencies(zarnavo zarnavo_web_assets)
set_target_properties(zarnavo PROPERTIES SUFFIX ".html")
target_link_libraries(zarnavo PRIVATE zarnavo_desktop_app zarnavo_warnings)
set(shell ${PROJECT_SOURCE_DIR}/web/shell.html)
target_link_options(zarnavo PRIVATE
  --shell-file ${shell}
  "SHELL:--preload-file ${web_assets}@/assets"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/config/deployment.ini@/config/deployment.ini"
  -lidbfs.js
  -sFETCH=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  # SDL's audio resumes the browser's audio context on the first tap with these (a file of names,
  # as their "$" would not survive the build tool's quoting).
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/web/library-functions.json
  # The page's tests ask the program where its buttons are (zarnavo_describe_node).
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sEXIT_RUNTIME=0)

# Installable and playable offline: the icons of the manifest, drawn from the desktop's icon, and
# after each link the build's stamp (web/stamp.cmake): the page and its service worker name the
# build, so that a new build replaces the files an installed game keeps, all at once.
find_program(ZARNAVO_RSVG_CONVERT rsvg-convert REQUIRED)
set(web ${PROJECT_SOURCE_DIR}/web)
set(icon ${PROJECT_SOURCE_DIR}/dist/zarnavo.svg)
set(icons)
foreach(size 192 512)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png
    COMMAND ${ZARNAVO_RSVG_CONVERT} --width=${size} --height=${size} --format=png
            --output=${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png ${icon}
    DEPENDS ${icon}
    COMMENT "Rendering the ${size} x ${size} icon of the web app"
    VERBATIM)
  list(APPEND icons ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png)
endforeach()
add_custom_target(zarnavo_web_icons DEPENDS ${icons})
add_dependencies(zarnavo zarnavo_web_icons)
add_custom_command(TARGET zarnavo POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DDIR=${CMAKE_CURRENT_BINARY_DIR} -DWEB=${web} -P ${web}/stamp.cmake
  VERBATIM)
# What the stamp reads relinks the page, so that the stamp runs again.
set_property(TARGET zarnavo APPEND PROPERTY LINK_DEPENDS ${shell} ${web_assets_stamp} ${icons} ${web}/sw.js.in
  ${web}/manifest.webmanifest ${web}/stamp.cmake)
