# What a Debian user looks for in /usr/share/doc/vorlo-manager: the README
# with the documents it links to, the examples the documents use, the
# copyright file and the Debian changelog.
set(VORLO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/vorlo-manager)
# The package's revision beside the program's version: 5.32-1.
set(VORLO_DEBIAN_REVISION 1)
set(VORLO_DEBIAN_REVISION ${VORLO_DEBIAN_REVISION} PARENT_SCOPE) # for packaging/cpack.cmake

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${VORLO_DOC_DIR})
# Kept uncompressed, as the README's links and pictures point into docs/.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${VORLO_DOC_DIR}/docs
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
# The scenarios, the station's recipe with its firmware and settings files,
# and the scenario format beside them; a recipe names its files relative to
# itself, so the station tour runs from this folder.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sim/scenarios/ DESTINATION ${VORLO_DOC_DIR}/examples
        FILES_MATCHING PATTERN "*.json" PATTERN "*.ini" PATTERN "*.hex")
install(FILES ${CMAKE_SOURCE_DIR}/sim/README.md DESTINATION ${VORLO_DOC_DIR}/examples)
install(FILES debian/copyright DESTINATION ${VORLO_DOC_DIR})

# The changelog's newest entry is the package's version: a new version
# needs its entry first.
set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
file(STRINGS ${changelog} changelog_head LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
if(NOT changelog_head MATCHES "^vorlo-manager \\(${PROJECT_VERSION}-${VORLO_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${changelog_head}\", "
                      "expected an entry for vorlo-manager (${PROJECT_VERSION}-${VORLO_DEBIAN_REVISION})")
endif()
find_program(GZIP_EXECUTABLE gzip)
if(GZIP_EXECUTABLE)
  set(changelog_gz ${CMAKE_BINARY_DIR}/share/doc/changelog.Debian.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E copy ${changelog} ${CMAKE_BINARY_DIR}/share/doc/changelog.Debian
    # -n: no name or time stamp inside, so the same changelog packs to the
    # same bytes.
    COMMAND ${GZIP_EXECUTABLE} -9nf ${CMAKE_BINARY_DIR}/share/doc/changelog.Debian
    DEPENDS ${changelog}
    COMMENT "Debian changelog"
    VERBATIM)
  add_custom_target(vorlo_debian_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${VORLO_DOC_DIR})
else()
  message(STATUS "gzip not found: no Debian changelog")
endif()
