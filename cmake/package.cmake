# Install rules and the Debian package (CPack's DEB generator). scripts/package runs cpack in the
# build folder, so the package is made from the programs and medium files the build made:
#   /usr/bin/vireo-nms                      the station (file capabilities set by postinst)
#   /usr/bin/vireo-setup                    -> the installer in /usr/libexec/vireo-nms
#   /usr/libexec/vireo-nms/Vireo-NMS/           the installer's medium: links to the station and its data
#   /usr/share/vireo-nms/                   the station folder's shipped files, laid out per user
#   desktop entry, icon, AppStream metainfo, man pages, the headless station's systemd unit
set(VIREO_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(VIREO_PACKAGE_BUILD_DIR ${CMAKE_BINARY_DIR}/packaging)
set(_share share/vireo-nms)
set(_libexecdir libexec/vireo-nms)
set(_docdir share/doc/vireo-nms)
# Directories in the package are 0755 whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Man pages and the changelog go in gzip'd (-n: no name or time-stamp, so the bytes are the same
# on every build).
configure_file(${VIREO_PACKAGING_DIR}/vireo-nms.1.in ${VIREO_PACKAGE_BUILD_DIR}/vireo-nms.1 @ONLY)
configure_file(${VIREO_PACKAGING_DIR}/vireo-setup.1.in ${VIREO_PACKAGE_BUILD_DIR}/vireo-setup.1 @ONLY)
set(_gz_outputs "")
foreach(_pair "${VIREO_PACKAGE_BUILD_DIR}/vireo-nms.1|vireo-nms.1.gz"
              "${VIREO_PACKAGE_BUILD_DIR}/vireo-setup.1|vireo-setup.1.gz"
              "${VIREO_PACKAGING_DIR}/changelog|changelog.gz")
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _src)
  list(GET _pair 1 _name)
  set(_out ${VIREO_PACKAGE_BUILD_DIR}/${_name})
  add_custom_command(OUTPUT ${_out}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" gzip ${_src} ${_out}
    DEPENDS ${_src} VERBATIM)
  list(APPEND _gz_outputs ${_out})
endforeach()
add_custom_target(package_files ALL DEPENDS ${_gz_outputs})

# Full RELRO for the shipped programs: a link option, so nothing is compiled again for it.
target_link_options(Vireo-NMS PRIVATE -Wl,-z,now)
target_link_options(Vireo-Setup PRIVATE -Wl,-z,now)

# The programs. install(TARGETS) so that CPack strips them; the station is renamed after.
install(TARGETS Vireo-NMS RUNTIME DESTINATION bin)
install(CODE [[
  set(_bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(RENAME "${_bin}/Vireo-NMS" "${_bin}/vireo-nms")
]])
install(TARGETS Vireo-Setup RUNTIME DESTINATION ${_libexecdir})

# The station folder's shipped files: exactly what the medium's station folder holds, taken from the
# build's own lists, never by copying the medium folder (a station run there writes its own files).
install(FILES ${VIREO_STATION_CONFIG_FILES} DESTINATION ${_share}/config PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_STATION_DATABASE_FILES} DESTINATION ${_share}/DataBases PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_STATION_MIB_FILES} DESTINATION ${_share}/MIBs PERMISSIONS ${_file_permissions})

# The installer takes its medium from the Vireo-NMS folder beside its own executable; the links
# make /usr/libexec/vireo-nms a complete medium without a second copy of anything.
install(CODE [[
  set(_usr "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${_usr}/libexec/vireo-nms/Vireo-NMS")
  foreach(_link "bin/vireo-setup|../libexec/vireo-nms/Vireo-Setup"
                "libexec/vireo-nms/Vireo-NMS/Vireo-NMS|../../../bin/vireo-nms"
                "libexec/vireo-nms/Vireo-NMS/config|../../../share/vireo-nms/config"
                "libexec/vireo-nms/Vireo-NMS/DataBases|../../../share/vireo-nms/DataBases"
                "libexec/vireo-nms/Vireo-NMS/MIBs|../../../share/vireo-nms/MIBs")
    string(REPLACE "|" ";" _link "${_link}")
    list(GET _link 0 _path)
    list(GET _link 1 _target)
    file(REMOVE "${_usr}/${_path}")
    file(CREATE_LINK "${_target}" "${_usr}/${_path}" SYMBOLIC)
  endforeach()
]])

install(FILES ${VIREO_PACKAGING_DIR}/vireo-nms.desktop DESTINATION share/applications PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_PACKAGING_DIR}/vireo-nms.metainfo.xml DESTINATION share/metainfo PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_PACKAGING_DIR}/vireo-nms.svg DESTINATION share/icons/hicolor/scalable/apps
        PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_PACKAGE_BUILD_DIR}/vireo-nms.1.gz ${VIREO_PACKAGE_BUILD_DIR}/vireo-setup.1.gz
        DESTINATION share/man/man1 PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_PACKAGING_DIR}/vireo-nms.service DESTINATION lib/systemd/system PERMISSIONS ${_file_permissions})
install(FILES ${VIREO_PACKAGING_DIR}/copyright ${VIREO_PACKAGE_BUILD_DIR}/changelog.gz
        DESTINATION ${_docdir} PERMISSIONS ${_file_permissions})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vireo-nms)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop SNMP network management station")
# CPack puts the summary first and indents these lines; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vireo NMS discovers the devices of an IPv4 network by SNMP and ICMP echo,
polls them and shows them up or down, receives SNMP traps and mails chosen
ones, browses MIB modules, reads and sets MIB objects, and shows a device's
interfaces, addresses, routes, storage and running programs.

It speaks SNMPv1, SNMPv2c and SNMPv3 (USM). The package grants the station
the capabilities to send raw ICMP echo and to receive traps on UDP port 162,
keeps each user's files under ~/.local/share/vireo-nms, and ships a systemd
unit that runs the station without a window as a service.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vireo NMS maintainers <maintainers@users.noreply.c-seed-25258fcc.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries' own dependencies miss: Qt's SQLite and X11 plugins are loaded at run time;
# the maintainer scripts need adduser and setcap.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libcap2-bin, libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${VIREO_PACKAGING_DIR}/postinst ${VIREO_PACKAGING_DIR}/prerm ${VIREO_PACKAGING_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
