# The MIB component and the MIB library as libraries of their own, for the tests, fuzz targets
# and benchmarks of the MIB support (the station itself builds the same files into vireo_station).
if(NOT TARGET vireo_mib_component)
  set(_mib_dir ${CMAKE_SOURCE_DIR}/station/mib)
  add_library(vireo_mib_component STATIC
    ${_mib_dir}/ISnmpMib.cpp ${_mib_dir}/MibBinary.cpp ${_mib_dir}/MibNodeList.cpp ${_mib_dir}/SmiModuleReader.cpp)
  target_include_directories(vireo_mib_component PUBLIC ${CMAKE_SOURCE_DIR}/station)
  target_link_libraries(vireo_mib_component PUBLIC Qt6::Core PkgConfig::SMI)
  set_target_properties(vireo_mib_component PROPERTIES AUTOMOC OFF)

  add_library(vireo_mib_library STATIC
    ${_mib_dir}/MibLibrary.cpp ${CMAKE_SOURCE_DIR}/station/core/GuiThread.cpp ${CMAKE_SOURCE_DIR}/station/core/Prompts.cpp)
  target_link_libraries(vireo_mib_library PUBLIC vireo_mib_component Qt6::Widgets)
  set_target_properties(vireo_mib_library PROPERTIES AUTOMOC OFF)
endif()
