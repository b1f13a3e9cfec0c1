# The Debian package of folva: `cpack -G DEB` in a release build folder.

set(FOLVA_PACKAGE_MAINTAINER "folva maintainers <maintainers@folva.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FOLVA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen directory editor for character terminals")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line of the description; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "folva shows a directory as the lines of `ls -al', keeps a current line with
the cursor on its file name, and acts on that file with single keys: edit,
view, copy, link, rename, delete, compress, change its group or mode, print,
or run a shell command on it. It works through the terminal database on
anything from a terminal emulator to a terminal that cannot scroll.")
# The libraries come from the binary itself (libtinfo, libc); the programs
# folva runs are named here: ls, chgrp and chmod (coreutils), gzip, and
# more, the default pager (util-linux). These are essential packages, which
# Debian wants named only with a version: the floors are far older than any
# release that could install this package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "coreutils (>= 8.0), gzip (>= 1.6), util-linux (>= 2.20)")
# vi is the default editor, print (mailcap) the default print command.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "vim-tiny | nvi | vim, mailcap")
# o opens a file with xdg-open in a graphical session (run-mailcap, of
# mailcap, otherwise).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xdg-utils")

# Manual pages and the change log compressed, as Debian keeps them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)

include(CPack)
