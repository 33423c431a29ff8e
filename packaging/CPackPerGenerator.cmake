# Settings that differ between the packages, read by cpack for each generator it runs.
if(CPACK_GENERATOR MATCHES "^(TGZ|TXZ|TBZ2|ZIP|7Z)$" AND CPACK_QUORVEL_ARCHIVE_COMPONENT)
    # The archive is a portable program folder: only the flat folder of the executable and txt/, under the
    # archive's usual top folder and file name.
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_COMPONENTS_ALL "${CPACK_QUORVEL_ARCHIVE_COMPONENT}")
    string(TOUPPER "${CPACK_QUORVEL_ARCHIVE_COMPONENT}" component)
    set(CPACK_ARCHIVE_${component}_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
endif()
