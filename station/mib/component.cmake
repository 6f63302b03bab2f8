# The MIB component as a library of its own (Qt Core and libsmi, no widgets) for its tests, fuzz
# target and benchmark; the station builds the same files into vireo_station. A program links
# either this or vireo_station, never both.
if(NOT TARGET vireo_mib_component)
  set(_mib_dir ${CMAKE_SOURCE_DIR}/station/mib)
  add_library(vireo_mib_component STATIC
    ${_mib_dir}/ISnmpMib.cpp ${_mib_dir}/MibBinary.cpp ${_mib_dir}/MibBinaryWriter.cpp ${_mib_dir}/MibNodeList.cpp
    ${_mib_dir}/MibParserProcess.cpp ${_mib_dir}/ParserWarmUp.cpp ${_mib_dir}/SmiModuleReader.cpp
    ${_mib_dir}/MibTree.cpp ${_mib_dir}/MibValues.cpp)
  target_include_directories(vireo_mib_component PUBLIC ${CMAKE_SOURCE_DIR}/station)
  target_link_libraries(vireo_mib_component PUBLIC Qt6::Core PkgConfig::SMI vireo_protocol)
  set_target_properties(vireo_mib_component PROPERTIES AUTOMOC OFF)
endif()
