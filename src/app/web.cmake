# The web version: the same game and desktop backend in a browser page. The page's file system
# holds the assets and the deployment settings (preloaded), and the profile in /profile.
add_library(zarnavo_desktop_app STATIC desktop_keys.cpp desktop_setup.cpp web_run.cpp)
target_link_libraries(zarnavo_desktop_app PUBLIC zarnavo_app zarnavo_desktop PRIVATE zarnavo_sdl zarnavo_warnings)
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
  -sEXIT_RUNTIME=0)
set_property(TARGET zarnavo APPEND PROPERTY LINK_DEPENDS ${shell} ${web_assets_stamp})
