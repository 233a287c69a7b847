# Fonts, land outlines and flags come from npm packages that scripts/setup installs into a cache
# folder outside the source tree. The build copies what it needs into Qt resources.
if(DEFINED ENV{ZELMOR_ASSET_CACHE})
  set(_zelmor_asset_default "$ENV{ZELMOR_ASSET_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_zelmor_asset_default "$ENV{XDG_CACHE_HOME}/zelmor/assets")
else()
  set(_zelmor_asset_default "$ENV{HOME}/.cache/zelmor/assets")
endif()
set(ZELMOR_ASSET_CACHE "${_zelmor_asset_default}" CACHE PATH "Folder that scripts/setup fills with npm-delivered assets")

set(ZELMOR_NPM_ASSETS "${ZELMOR_ASSET_CACHE}/node_modules")
if(NOT EXISTS "${ZELMOR_ASSET_CACHE}/versions.txt")
  message(FATAL_ERROR "The asset cache ${ZELMOR_ASSET_CACHE} is missing: run scripts/setup first.")
endif()

# zelmor_asset(<out-var> <path inside node_modules>): the absolute path of one asset file.
function(zelmor_asset out relative)
  set(path "${ZELMOR_NPM_ASSETS}/${relative}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "Asset ${relative} is missing from ${ZELMOR_NPM_ASSETS}: run scripts/setup.")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
