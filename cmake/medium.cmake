# Lays out the installation medium in the build tree:
#   medium/Vireo-Setup
#   medium/Vireo-NMS/{Vireo-NMS, config/, DataBases/, MIBs/}
# The station folder medium/Vireo-NMS is also where scripts/run starts the station.
set(VIREO_MEDIUM_DIR ${CMAKE_BINARY_DIR}/medium)
set(VIREO_STATION_DIR ${VIREO_MEDIUM_DIR}/Vireo-NMS)

set(VIREO_STANDARD_MIBS SNMPv2-SMI SNMPv2-TC SNMPv2-CONF SNMPv2-MIB IF-MIB HOST-RESOURCES-MIB)
set(VIREO_IMPORTED_MIBS IANAifType-MIB RFC1155-SMI RFC-1212 RFC-1215 RFC1213-MIB)

set(_mib_outputs "")
foreach(_m ${VIREO_STANDARD_MIBS} ${VIREO_IMPORTED_MIBS})
  set(_src "")
  foreach(_cand "${VIREO_MIB_DIR}/${_m}.mib" "${VIREO_MIB_DIR}/${_m}.txt" "${VIREO_MIB_DIR}/${_m}")
    if(_src STREQUAL "" AND EXISTS "${_cand}")
      set(_src "${_cand}")
    endif()
  endforeach()
  if(_src STREQUAL "")
    message(WARNING "MIB module ${_m} not found in ${VIREO_MIB_DIR}")
    continue()
  endif()
  set(_out ${VIREO_STATION_DIR}/MIBs/${_m}.mib)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIREO_STATION_DIR}/MIBs
    COMMAND ${CMAKE_COMMAND} -E copy ${_src} ${_out}
    DEPENDS ${_src} VERBATIM)
  list(APPEND _mib_outputs ${_out})
endforeach()

set(_cfg_outputs "")
foreach(_f Enterprises.txt MIBs.txt options.txt)
  set(_out ${VIREO_STATION_DIR}/config/${_f})
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VIREO_STATION_DIR}/config
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/station/data/config/${_f} ${_out}
    DEPENDS ${CMAKE_SOURCE_DIR}/station/data/config/${_f} VERBATIM)
  list(APPEND _cfg_outputs ${_out})
endforeach()

# The rules database ships with an empty TrapNot table.
set(_rules_db ${VIREO_STATION_DIR}/DataBases/trapNotification.mdb)
add_custom_command(OUTPUT ${_rules_db}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VIREO_STATION_DIR}/DataBases
  COMMAND ${CMAKE_COMMAND} -E rm -f ${_rules_db}
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/cmake/make-rules-db.py ${_rules_db}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/make-rules-db.py VERBATIM)

add_custom_target(medium ALL
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Vireo-NMS> ${VIREO_STATION_DIR}/Vireo-NMS
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Vireo-Setup> ${VIREO_MEDIUM_DIR}/Vireo-Setup
  DEPENDS ${_mib_outputs} ${_cfg_outputs} ${_rules_db} Vireo-NMS Vireo-Setup
  COMMENT "Laying out the installation medium in ${VIREO_MEDIUM_DIR}")

# The station folder's shipped files, for the package's install rules.
set(VIREO_STATION_CONFIG_FILES ${_cfg_outputs})
set(VIREO_STATION_DATABASE_FILES ${_rules_db})
set(VIREO_STATION_MIB_FILES ${_mib_outputs})
