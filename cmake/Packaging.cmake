# A Debian package of everything `cmake --install` puts in place: cpack in the build folder
# writes orvelin_<version>_<arch>.deb, whose Depends come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvelin")
set(CPACK_PACKAGE_CONTACT "${ORVELIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds Thai words with libthai's dictionary, which it opens at run time: no link to it for
# the shared-library scan to see. Without it a Thai phrase moves as one word.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libthai0")
# Fonts the editor's text needs: Thai (Thai TLWG), and Lao, Khmer, Myanmar, Malayalam and
# Mongolian, the other script rows (on Debian 12 only Noto has Mongolian script); "Courier", the
# editor's font, resolves to URW's Nimbus Mono PS.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-thai-tlwg, fonts-noto-core, fonts-urw-base35")
# CPack puts the summary on the Description field's first line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvelin edits PHP sources whose strings and comments hold Thai text, in UTF-8,
in TIS-620, or in a mix of both line by line. It opens any of them as UTF-8,
deciding every line on its own, and saves as TIS-620 or as UTF-8.

orvelin-conv converts whole trees by the same line rules, reports the bytes a
conversion would lose, and checks trees in CI without writing anything. With
--script it converts by the Lao, Khmer, Myanmar, Malayalam or Mongolian row
instead of the Thai one (orvelin-conv -l lists them).")

# What Debian wants beside the programs: the copyright file, and the changelog compressed.
set(ORVELIN_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/orvelin)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${ORVELIN_DOC_DIR})
orvelin_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog DESTINATION ${ORVELIN_DOC_DIR})
# The changelog's latest entry names the version being built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^orvelin \\(${PROJECT_VERSION}\\) ")
  message(WARNING "packaging/changelog begins with '${changelog_top}', not with version ${PROJECT_VERSION}")
endif()

include(CPack)
