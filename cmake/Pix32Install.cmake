# Install rules: the libraries with their headers under include/pix32/, the CMake package
# (find_package(Pix32) gives Pix32::pix32, Pix32::graphics and, where Qt 6 is found,
# Pix32::forms) and the pkg-config file pix32.pc.
include(CMakePackageConfigHelpers)

set(PIX32_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pix32)

function(pix32_install_headers Target Destination)
  get_target_property(Headers ${Target} PIX32_PUBLIC_HEADERS)
  install(FILES ${Headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${Destination} COMPONENT Development)
endfunction()

install(TARGETS pix32 vcl_graphics EXPORT Pix32Targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
pix32_install_headers(pix32 pix32)
pix32_install_headers(vcl_graphics pix32/graphics)
install(EXPORT Pix32Targets NAMESPACE Pix32:: DESTINATION ${PIX32_CMAKE_DIR} COMPONENT Development)

# The window layer depends on Qt 6 Widgets: its targets have their own file, read only
# where the user's find_package finds Qt.
if(TARGET vcl_forms)
  install(TARGETS vcl_forms EXPORT Pix32FormsTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  pix32_install_headers(vcl_forms pix32/forms)
  install(EXPORT Pix32FormsTargets NAMESPACE Pix32:: DESTINATION ${PIX32_CMAKE_DIR} COMPONENT Development)
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Pix32Config.cmake.in
                              ${PROJECT_BINARY_DIR}/Pix32Config.cmake
                              INSTALL_DESTINATION ${PIX32_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/Pix32ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/Pix32Config.cmake ${PROJECT_BINARY_DIR}/Pix32ConfigVersion.cmake
        DESTINATION ${PIX32_CMAKE_DIR} COMPONENT Development)

# pkg-config: the prefix is found from the file's own place (${pcfiledir}, the folder
# pkg-config found it in) and the paths are written relative to it, so the file is right in
# whatever prefix it is installed into (cmake --install --prefix) and after a move. Only
# folders given as absolute paths stay as they are.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(PIX32_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(PIX32_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  file(RELATIVE_PATH PIX32_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" PIX32_PC_UP "${PIX32_PC_UP}")
  set(PIX32_PC_PREFIX "\${pcfiledir}/${PIX32_PC_UP}")
  set(PIX32_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(PIX32_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(PIX32_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/pix32.pc.in ${PROJECT_BINARY_DIR}/pix32.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pix32.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
