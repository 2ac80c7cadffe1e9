# Run by CPack after the install rules have filled the staging tree and before the package is
# built: adds what Debian asks of every package and `make install` has no use for.
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_BRINDLEMAR_DEBIAN_DIR}/copyright ${doc}/copyright)
# gzip -9n: the best compression, and no name or time stamp in the header.
execute_process(COMMAND gzip -9nc ${CPACK_BRINDLEMAR_DEBIAN_DIR}/changelog OUTPUT_FILE ${doc}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${doc}/copyright ${doc}/changelog.gz PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The compiler's identification (.comment) and the old-style notes (.note) serve nothing at run
# time; Debian's own packaging removes them from every program it ships. CPack has stripped the
# symbols already.
execute_process(COMMAND ${CPACK_BRINDLEMAR_STRIP} --remove-section=.comment --remove-section=.note ${root}/bin/brindlemar
                COMMAND_ERROR_IS_FATAL ANY)
