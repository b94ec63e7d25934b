# What orvelin.exe takes beyond its code: the icon Windows shows for the file, and the faces the
# editor draws with (editor/EditorFont.h), which a Windows system does not have.

# ---- The icon: every size of icons/, in one .ico (ImageMagick), compiled in by windres ----
enable_language(RC)
find_program(ORVELIN_CONVERT convert)
if(NOT ORVELIN_CONVERT)
  message(FATAL_ERROR "The Windows build makes orvelin.ico with ImageMagick's convert, which is "
                      "missing: install the package imagemagick (tools/install-deps.sh windows)")
endif()
set(icon_sizes 16 32 48 64 128 256)
list(TRANSFORM icon_sizes PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/icons/orvelin-" OUTPUT_VARIABLE icon_pngs)
list(TRANSFORM icon_pngs APPEND ".png")
set(icon "${CMAKE_CURRENT_BINARY_DIR}/orvelin.ico")
add_custom_command(OUTPUT "${icon}" COMMAND "${ORVELIN_CONVERT}" ${icon_pngs} "${icon}"
                   DEPENDS ${icon_pngs} COMMENT "Making orvelin.ico" VERBATIM)
target_sources(orvelin PRIVATE orvelin.rc)
set_source_files_properties(orvelin.rc PROPERTIES OBJECT_DEPENDS "${icon}")
target_include_directories(orvelin PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")

# ---- The faces, copied from Debian's font packages at build time with their licences ----
# Into the build's fonts/ (where the tests under Wine find them: QT_QPA_FONTDIR) and into
# fonts/ beside orvelin.exe, where the program loads them, as it does where it is installed.
set(ORVELIN_FONTS_FROM "/usr/share/fonts" CACHE PATH
    "Where Debian's font packages keep the faces the Windows build ships")
# package, then its files under ORVELIN_FONTS_FROM
set(shipped_fonts
  "fonts-urw-base35:opentype/urw-base35/NimbusMonoPS-Regular.otf"
  "fonts-urw-base35:opentype/urw-base35/NimbusMonoPS-Bold.otf"
  "fonts-urw-base35:opentype/urw-base35/NimbusMonoPS-Italic.otf"
  "fonts-urw-base35:opentype/urw-base35/NimbusMonoPS-BoldItalic.otf"
  "fonts-thai-tlwg:truetype/tlwg/TlwgTypo.ttf"
  "fonts-thai-tlwg:truetype/tlwg/TlwgTypo-Bold.ttf"
  "fonts-thai-tlwg:truetype/tlwg/TlwgTypo-Oblique.ttf"
  "fonts-thai-tlwg:truetype/tlwg/TlwgTypo-BoldOblique.ttf")
set(font_sources)
set(font_packages)
set(missing)
foreach(entry IN LISTS shipped_fonts)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 file)
  list(APPEND font_packages ${package})
  if(EXISTS "${ORVELIN_FONTS_FROM}/${file}")
    list(APPEND font_sources "${ORVELIN_FONTS_FROM}/${file}")
  else()
    list(APPEND missing "${ORVELIN_FONTS_FROM}/${file} (${package})")
  endif()
endforeach()
list(REMOVE_DUPLICATES font_packages)
foreach(package IN LISTS font_packages)
  if(EXISTS "/usr/share/doc/${package}/copyright")
    list(APPEND font_sources "/usr/share/doc/${package}/copyright")
  else()
    list(APPEND missing "/usr/share/doc/${package}/copyright (${package})")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "The Windows build ships the editor's faces from Debian's font packages, "
                      "and these files are missing:\n  ${missing}\nInstall the packages named "
                      "(tools/install-deps.sh windows).")
endif()
set(font_copies)
foreach(source IN LISTS font_sources)
  get_filename_component(name "${source}" NAME)
  if(name STREQUAL "copyright") # /usr/share/doc/<package>/copyright
    get_filename_component(package "${source}" DIRECTORY)
    get_filename_component(package "${package}" NAME)
    set(name "${package}.copyright.txt")
  endif()
  foreach(dir IN ITEMS "${PROJECT_BINARY_DIR}/fonts" "${CMAKE_CURRENT_BINARY_DIR}/fonts")
    add_custom_command(OUTPUT "${dir}/${name}"
                       COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${dir}/${name}"
                       DEPENDS "${source}" VERBATIM)
    list(APPEND font_copies "${dir}/${name}")
  endforeach()
endforeach()
add_custom_target(orvelin_fonts ALL DEPENDS ${font_copies})
add_dependencies(orvelin_app orvelin_fonts)
install(DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/fonts/" DESTINATION ${CMAKE_INSTALL_BINDIR}/fonts)
