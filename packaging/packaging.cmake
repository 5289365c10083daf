# Debian packages, made with `cpack` in a build folder (see README, "Install from packages"):
#   zentrana-server   zentranasvc, zentranactl, the unit, the manual pages, bash completion
#   zentrana-console  zentrana, its help, the desktop entry and the icon
# The files that only make sense at the package's fixed paths (the unit names /usr/sbin and
# /var/lib/zentrana) are EXCLUDE_FROM_ALL: a plain `cmake --install` of a source build leaves
# them out, and `zentranasvc install` writes its own unit instead.

set(ZENTRANA_PACKAGE_EMAIL "packaging@zentrana.org" CACHE STRING "Address of the packages' maintainer")
set(ZENTRANA_PACKAGE_MAINTAINER "Zentrana developers <${ZENTRANA_PACKAGE_EMAIL}>")
set(zentrana_package_dir ${CMAKE_BINARY_DIR}/packaging)

# The unit of the package: the same template as `zentranasvc install`, at the package's paths.
set(ZENTRANA_UNIT_PROGRAM "\"/usr/sbin/zentranasvc\"")
set(ZENTRANA_UNIT_HOME "\"/var/lib/zentrana\"")
set(ZENTRANA_UNIT_USER zentrana)
set(ZENTRANA_UNIT_GROUP zentrana)
configure_file(${ZENTRANA_UNIT_TEMPLATE_FILE} ${zentrana_package_dir}/zentranasvc.service @ONLY)
install(FILES ${zentrana_package_dir}/zentranasvc.service DESTINATION lib/systemd/system
        COMPONENT server EXCLUDE_FROM_ALL)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/zentranactl
        DESTINATION share/bash-completion/completions COMPONENT server)

# Each package carries the copyright and the changelog (compressed, without a time stamp, so
# that the same sources give the same package).
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${zentrana_package_dir}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${zentrana_package_dir}/changelog @ONLY)
add_custom_command(
    OUTPUT ${zentrana_package_dir}/changelog.gz
    COMMAND gzip -9nc ${zentrana_package_dir}/changelog > ${zentrana_package_dir}/changelog.gz
    DEPENDS ${zentrana_package_dir}/changelog
    VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${zentrana_package_dir}/changelog.gz)

set(zentrana_package_components server)
if(ZENTRANA_CONSOLE AND ZENTRANA_CONSOLE_WINDOWS)
    list(APPEND zentrana_package_components console)
endif()
foreach(component IN LISTS zentrana_package_components)
    install(FILES ${zentrana_package_dir}/copyright ${zentrana_package_dir}/changelog.gz
            DESTINATION share/doc/zentrana-${component} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zentrana)
set(CPACK_PACKAGE_VENDOR "Zentrana")
set(CPACK_PACKAGE_CONTACT ${ZENTRANA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${zentrana_package_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME zentrana-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/server/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/server/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "paging server for Cisco IP phones
Zentrana pages groups of Cisco IP phones registered to a Cisco Unified
Communications Manager. It tells every phone of a group to listen to the
group's multicast RTP stream, streams G.711 audio to it, from a sound file or
relayed from a caller over SIP, then tells the phones to stop.
.
This package holds the service zentranasvc with its systemd unit, which runs
it as the system account zentrana with its data in /var/lib/zentrana, and
zentranactl, a command-line client of the service.")

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME zentrana-console)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS zentrana-server)
set(CPACK_DEBIAN_CONSOLE_DESCRIPTION
    "management console for the Zentrana paging server
Zentrana pages groups of Cisco IP phones registered to a Cisco Unified
Communications Manager. This package holds zentrana, the desktop console of
the service on the same machine: phones, paging groups, test pages, SIP
extensions and discovery of phones through CUCM.")

include(CPack)
