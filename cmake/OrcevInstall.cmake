# Installing and packaging: `cmake --install` lays the programs out as the
# Debian packages hold them, and CPack makes those packages (./orcev
# package). Three packages from one version:
#   orcev-common  the private libraries both programs share
#   orcev-desk    the desktop host, its libraries and the module, a .desktop
#                 entry and its icon
#   orcev-server  orcev-server and orcev-load, a systemd unit run as its own
#                 system user, the sample /etc/orcev/server.conf
# Private libraries go to lib/<triplet>/orcev, found by an $ORIGIN-relative
# RUNPATH; the desk's loader finds the module there too. Man pages come
# from the programs' own --help (help2man).

# ORCEV_PRIVATE_LIBDIR and ORCEV_PRIVATE_FROM_BIN come from the top level.

# orcev_install(COMPONENT PROGRAMS ... LIBRARIES ...)
function(orcev_install)
  cmake_parse_arguments(ARG "" "COMPONENT" "PROGRAMS;LIBRARIES" ${ARGN})
  foreach(t IN LISTS ARG_PROGRAMS)
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/${ORCEV_PRIVATE_FROM_BIN}")
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  endforeach()
  foreach(t IN LISTS ARG_LIBRARIES)
    if(TARGET ${t})
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${t} LIBRARY DESTINATION ${ORCEV_PRIVATE_LIBDIR} COMPONENT ${ARG_COMPONENT})
    endif()
  endforeach()
endfunction()

orcev_install(COMPONENT common
  LIBRARIES orcev_rtl orcev_data orcev_db orcev_rpc orcev_remote_contract)
orcev_install(COMPONENT desk
  PROGRAMS orcev-desk
  LIBRARIES orcev_forms orcev_framework orcev_qtui Pkg_zqt10300)
orcev_install(COMPONENT server
  PROGRAMS orcev-server orcev-load
  LIBRARIES orcev_server orcev_load)

set(ORCEV_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${ORCEV_PACKAGING}/orcev-desk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desk)
install(FILES ${ORCEV_PACKAGING}/orcev.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desk)
install(FILES ${ORCEV_PACKAGING}/orcev-server.service
        DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${ORCEV_PACKAGING}/server.conf
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/orcev COMPONENT server)

# Each package's copyright and changelog, as Debian's policy wants them.
configure_file(${ORCEV_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
set(ORCEV_DOC_FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

# Man pages from each program's --help and --version.
find_program(HELP2MAN help2man)
set(ORCEV_MAN_PAGES)
if(HELP2MAN)
  foreach(manpage IN ITEMS
          "orcev-desk|desk|desktop host of the labour maintenance of event budgets"
          "orcev-server|server|application server of the labour maintenance of event budgets"
          "orcev-load|server|load generator for the orcev application server")
    string(REPLACE "|" ";" manpage "${manpage}")
    list(GET manpage 0 program)
    list(GET manpage 1 component)
    list(GET manpage 2 name)
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    # orcev-server's commands have options of their own: each command's
    # --help is a section of the page.
    set(include ${CMAKE_BINARY_DIR}/man/${program}.h2m)
    set(sections)
    set(include_option)
    if(program STREQUAL "orcev-server")
      set(sections init-db migrate serve)
      set(include_option --include ${include})
    endif()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh ${ORCEV_PACKAGING}/man-sections.sh $<TARGET_FILE:${program}> ${include}
              ${sections}
      COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name "${name}" ${include_option}
              --output ${CMAKE_BINARY_DIR}/man/${program}.1 $<TARGET_FILE:${program}>
      COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${program}.1
      DEPENDS ${program} ${ORCEV_PACKAGING}/man-sections.sh
      COMMENT "Man page of ${program}")
    list(APPEND ORCEV_MAN_PAGES ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endforeach()
endif()
add_custom_target(orcev_install_files ALL DEPENDS ${ORCEV_DOC_FILES} ${ORCEV_MAN_PAGES})

foreach(package IN ITEMS common desk server)
  install(FILES ${ORCEV_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orcev-${package} COMPONENT ${package})
endforeach()

# --- CPack: the Debian packages ---------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orcev)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "orcev team")
set(CPACK_PACKAGE_CONTACT "orcev team <orcev@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common desk server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies from the libraries the binaries need (dpkg-shlibdeps); the
# private ones are found beside this build's programs, and orcev-common
# brings them, of the same version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DESK_DEPENDS common)
set(CPACK_COMPONENT_SERVER_DEPENDS common)

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME orcev-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_COMMON_DESCRIPTION
    "labour maintenance of event budgets - shared libraries\nThe value library, data sets, database sessions and JSON-RPC layer that the\norcev desktop and the orcev application server share, in a private folder.")

set(CPACK_DEBIAN_DESK_PACKAGE_NAME orcev-desk)
set(CPACK_COMPONENT_DESK_DESCRIPTION
    "labour maintenance of event budgets - desktop\nThe Qt desktop host and its labour maintenance screen: a user picks a\nbranch, narrows its event budgets with a filter and maintains each budget's\nlabour rows on an orcev application server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME orcev-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "labour maintenance of event budgets - application server\nThe JSON-RPC application server of the orcev desktops, over SQLite or\nPostgreSQL, run by systemd as its own system user, and its load generator.")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${ORCEV_PACKAGING}/orcev-server/postinst;${ORCEV_PACKAGING}/orcev-server/prerm;${ORCEV_PACKAGING}/orcev-server/postrm;${ORCEV_PACKAGING}/orcev-server/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
