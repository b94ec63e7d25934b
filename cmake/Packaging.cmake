# A Debian package of everything `cmake --install` puts in place: cpack in the build folder
# writes orvelin_<version>_<arch>.deb, whose Depends come from dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(ORVELIN_PACKAGE_MAINTAINER "Orvelin maintainers <maintainers@orvelin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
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
# CPack puts the summary on the Description field's first line and this text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Orvelin edits PHP sources whose strings and comments hold Thai text, in UTF-8,
in TIS-620, or in a mix of both line by line. It opens any of them as UTF-8,
deciding every line on its own, and saves as TIS-620 or as UTF-8; Lao, Khmer,
Myanmar, Malayalam and Mongolian work alike.

orvelin-conv converts whole trees by the same line rules, reports the bytes a
conversion would lose, and checks trees in CI without writing anything.")

include(CPack)
