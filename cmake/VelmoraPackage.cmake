# Installation and the Debian package (cpack): the programs in bin/, their data in share/velmora/
# (found there relative to the executable, see profile/installpaths.h), a desktop entry with its icon
# and the udev rule for the tracker's HID device.
include(GNUInstallDirs)
set(VELMORA_DATA_DIR ${CMAKE_INSTALL_DATADIR}/velmora)

foreach(program velmora-configurator velmora-cli velmora-trackersim velmora-profilegen)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()

install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/languages/ DESTINATION ${VELMORA_DATA_DIR}/languages
        FILES_MATCHING PATTERN "*.qm")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/about/ DESTINATION ${VELMORA_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/profiles/cmdprofile.xml DESTINATION ${VELMORA_DATA_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/profiles/pictures DESTINATION ${VELMORA_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/velmora-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/about/velmora_logo.png DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps
        RENAME velmora-configurator.png)
# /usr/lib/udev/rules.d: below 73-seat-late.rules, which turns the uaccess tag into the user's access.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-velmora-tracker.rules DESTINATION lib/udev/rules.d)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-configurator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configurator for GPS trackers over serial, USB HID and TCP relay")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads and writes the parameters of GPS trackers as a command profile describes them, keeps them in \
parameter files, shows the trackers' sensor data and updates their firmware over USB HID. Includes \
velmora-cli (the same engine for scripts and batches of trackers), the tracker simulator \
velmora-trackersim, the sample profile and the English translation.\n\
USB: a udev rule gives the user logged in at the seat access to the tracker (0483:5711).\n\
Serial ports: the user must belong to the group dialout (sudo adduser <user> dialout, then log in again).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora developers <velmora@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
