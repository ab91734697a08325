# SPDX-License-Identifier: GPL-3.0-or-later
# Installation: the bundle under lib/purgewell, the two commands in bin as links into it, and the
# files that the desktop, man and bash find where the freedesktop specifications put them.
#   cmake --install build --prefix /usr/local

# The pictures of the windows that the AppStream metadata lists.
add_subdirectory(tools/screenshots)

# The date of this version's release, as the AppStream release list gives it.
set(PURGEWELL_RELEASE_DATE "2026-12-13")

# The bundle keeps the build tree's layout, so the programs find their Resources as they do there.
set(PURGEWELL_INSTALL_BUNDLE "lib/purgewell/Purgewell.app")
set(PURGEWELL_INSTALL_MACOS "${PURGEWELL_INSTALL_BUNDLE}/Contents/MacOS")
set(PURGEWELL_INSTALL_RESOURCES "${CMAKE_INSTALL_PREFIX}/${PURGEWELL_INSTALL_BUNDLE}/Contents/Resources")
set(PURGEWELL_PACKAGING_DIR "${CMAKE_BINARY_DIR}/packaging")
set(PURGEWELL_PACKAGING_SOURCE "${CMAKE_SOURCE_DIR}/packaging")

install(TARGETS Purgewell purgewell-cli RUNTIME DESTINATION "${PURGEWELL_INSTALL_MACOS}")
install(DIRECTORY "${PURGEWELL_RESOURCES_DIR}/"
        DESTINATION "${PURGEWELL_INSTALL_BUNDLE}/Contents/Resources"
        PATTERN "*.sh" EXCLUDE)
# The helper scripts are run through /bin/sh; those that are programs of their own (a "#!" line)
# are installed executable too, and those that others source are not.
file(GLOB PURGEWELL_SCRIPT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/resources/scripts/*.sh")
foreach(script ${PURGEWELL_SCRIPT_FILES})
    file(STRINGS "${script}" first_line LIMIT_COUNT 1)
    if(first_line MATCHES "^#!")
        set(kind PROGRAMS)
    else()
        set(kind FILES)
    endif()
    install(${kind} "${script}" DESTINATION "${PURGEWELL_INSTALL_BUNDLE}/Contents/Resources/scripts")
endforeach()

# bin/purgewell and bin/purgewell-cli: relative links, so the installation can be moved or
# unpacked anywhere. The programs follow the link to find the bundle.
set(PURGEWELL_LINKS_DIR "${PURGEWELL_PACKAGING_DIR}/bin")
file(MAKE_DIRECTORY "${PURGEWELL_LINKS_DIR}")
foreach(link purgewell:Purgewell purgewell-cli:purgewell-cli)
    string(REPLACE ":" ";" link "${link}")
    list(GET link 0 name)
    list(GET link 1 program)
    file(CREATE_LINK "../${PURGEWELL_INSTALL_MACOS}/${program}" "${PURGEWELL_LINKS_DIR}/${name}"
         SYMBOLIC)
    install(FILES "${PURGEWELL_LINKS_DIR}/${name}" DESTINATION bin)
endforeach()

# Desktop entry, AppStream metadata and icons.
set(PURGEWELL_DESKTOP_FILE "${PURGEWELL_PACKAGING_DIR}/net.purgewell.Purgewell.desktop")
set(PURGEWELL_METAINFO_FILE "${PURGEWELL_PACKAGING_DIR}/net.purgewell.Purgewell.metainfo.xml")
configure_file("${PURGEWELL_PACKAGING_SOURCE}/net.purgewell.Purgewell.desktop"
               "${PURGEWELL_DESKTOP_FILE}" COPYONLY)
configure_file("${PURGEWELL_PACKAGING_SOURCE}/net.purgewell.Purgewell.metainfo.xml.in"
               "${PURGEWELL_METAINFO_FILE}" @ONLY)
install(FILES "${PURGEWELL_DESKTOP_FILE}" DESTINATION share/applications)
install(FILES "${PURGEWELL_METAINFO_FILE}" DESTINATION share/metainfo)
install(DIRECTORY "${PURGEWELL_PACKAGING_SOURCE}/icons/hicolor" DESTINATION share/icons)

# The command-line tool's manual page and bash completion are made from the tool's own table of
# commands and options (purgewell-cli --print-commands), so a new command or option shows in both.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(PURGEWELL_CLI_TABLE "${PURGEWELL_PACKAGING_DIR}/purgewell-cli-commands.tsv")
set(PURGEWELL_COMPLETION_FILE "${PURGEWELL_PACKAGING_DIR}/completion/purgewell-cli")
set(PURGEWELL_CLI_PAGE_TEMPLATE "${PURGEWELL_PACKAGING_DIR}/man/purgewell-cli.1.scd.in")
set(PURGEWELL_CLI_PAGE "${PURGEWELL_PACKAGING_DIR}/man/purgewell-cli.1.scd")
set(PURGEWELL_CLI_DOCS_GENERATOR "${CMAKE_SOURCE_DIR}/tools/documentation/make-cli-docs")
configure_file("${PURGEWELL_PACKAGING_SOURCE}/man/purgewell-cli.1.scd"
               "${PURGEWELL_CLI_PAGE_TEMPLATE}" @ONLY)
file(MAKE_DIRECTORY "${PURGEWELL_PACKAGING_DIR}/completion")
add_custom_command(OUTPUT "${PURGEWELL_CLI_TABLE}"
    COMMAND sh -c "\"$1\" --print-commands > \"$2\"" sh
            "$<TARGET_FILE:purgewell-cli>" "${PURGEWELL_CLI_TABLE}"
    DEPENDS purgewell-cli
    VERBATIM)
add_custom_command(OUTPUT "${PURGEWELL_CLI_PAGE}" "${PURGEWELL_COMPLETION_FILE}"
    COMMAND Python3::Interpreter "${PURGEWELL_CLI_DOCS_GENERATOR}" "${PURGEWELL_CLI_TABLE}"
            "${PURGEWELL_CLI_PAGE_TEMPLATE}" "${PURGEWELL_CLI_PAGE}" "${PURGEWELL_COMPLETION_FILE}"
    DEPENDS "${PURGEWELL_CLI_TABLE}" "${PURGEWELL_CLI_PAGE_TEMPLATE}"
            "${PURGEWELL_CLI_DOCS_GENERATOR}"
    COMMENT "Making purgewell-cli(1) and its bash completion from the tool's table"
    VERBATIM)
install(FILES "${PURGEWELL_COMPLETION_FILE}" DESTINATION share/bash-completion/completions)

# The watch as a systemd user unit (not enabled: the user or the application's menu turns it on),
# and the Mac build's LaunchAgent for the same, kept beside it in the bundle's Resources.
set(PURGEWELL_WATCH_PROGRAM "${CMAKE_INSTALL_PREFIX}/${PURGEWELL_INSTALL_MACOS}/purgewell-cli")
configure_file("${PURGEWELL_PACKAGING_SOURCE}/systemd/purgewell-watch.service.in"
               "${PURGEWELL_PACKAGING_DIR}/purgewell-watch.service" @ONLY)
configure_file("${PURGEWELL_PACKAGING_SOURCE}/macos/net.purgewell.watch.plist.in"
               "${PURGEWELL_PACKAGING_DIR}/net.purgewell.watch.plist" @ONLY)
install(FILES "${PURGEWELL_PACKAGING_DIR}/purgewell-watch.service" DESTINATION lib/systemd/user)
install(FILES "${PURGEWELL_PACKAGING_DIR}/net.purgewell.watch.plist"
        DESTINATION "${PURGEWELL_INSTALL_BUNDLE}/Contents/Resources")


# Man pages, typeset by scdoc from the pages in packaging/man and compressed as Debian ships them.
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(PURGEWELL_PACKAGING_OUTPUTS "${PURGEWELL_COMPLETION_FILE}")
if(SCDOC_PROGRAM)
    foreach(page purgewell purgewell-cli)
        set(source "${PURGEWELL_PACKAGING_DIR}/man/${page}.1.scd")
        set(output "${PURGEWELL_PACKAGING_DIR}/man/${page}.1.gz")
        if(NOT page STREQUAL "purgewell-cli") # made above from the table
            configure_file("${PURGEWELL_PACKAGING_SOURCE}/man/${page}.1.scd" "${source}" @ONLY)
        endif()
        add_custom_command(OUTPUT "${output}"
            COMMAND sh -c "\"$1\" < \"$2\" | \"$3\" -n -9 > \"$4\"" sh
                    "${SCDOC_PROGRAM}" "${source}" "${GZIP_PROGRAM}" "${output}"
            DEPENDS "${source}"
            COMMENT "Typesetting the man page ${page}(1)"
            VERBATIM)
        list(APPEND PURGEWELL_PACKAGING_OUTPUTS "${output}")
        install(FILES "${output}" DESTINATION share/man/man1)
    endforeach()
else()
    message(STATUS "scdoc not found: the man pages are neither built nor installed")
endif()

# The copyright and the change log, where Debian's policy wants them for every package.
set(PURGEWELL_CHANGELOG "${PURGEWELL_PACKAGING_DIR}/changelog.gz")
add_custom_command(OUTPUT "${PURGEWELL_CHANGELOG}"
    COMMAND sh -c "\"$1\" -n -9 < \"$2\" > \"$3\"" sh
            "${GZIP_PROGRAM}" "${PURGEWELL_PACKAGING_SOURCE}/debian/changelog" "${PURGEWELL_CHANGELOG}"
    DEPENDS "${PURGEWELL_PACKAGING_SOURCE}/debian/changelog"
    VERBATIM)
list(APPEND PURGEWELL_PACKAGING_OUTPUTS "${PURGEWELL_CHANGELOG}")
install(FILES "${PURGEWELL_PACKAGING_SOURCE}/debian/copyright" "${PURGEWELL_CHANGELOG}"
        DESTINATION share/doc/purgewell)

add_custom_target(purgewell_packaging_files ALL DEPENDS ${PURGEWELL_PACKAGING_OUTPUTS})
