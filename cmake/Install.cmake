# Install layout and the Debian package.
include(GNUInstallDirs)

# Everything the program reads at run time is compiled in; share/velmora holds the same files
# for an administrator who seeds or inspects an office's folder by hand.
install(TARGETS velmora velmora-demo velmora-decline velmora-report velmora-backup velmora-web velmora-websvc
                velmora-history velmora-search velmora-migrate velmora-reception velmora-invoice
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES schema/sqlite.sql schema/sqlite_y.sql DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/schema)
install(FILES resources/templates/answer.rtf resources/templates/card.rtf resources/templates/no_documents.rtf
              resources/templates/genealogical.rtf resources/templates/thematic.rtf
              resources/templates/refusal.rtf resources/templates/forwarding.rtf resources/templates/invoice.rtf
              resources/templates/president.xlsx resources/templates/report_y.xlsx resources/templates/table.html
        DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora/templates)
install(FILES resources/desktop/velmora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The internet reception runs as a systemd service; its sample settings sit beside the templates.
install(FILES resources/reception/velmora-reception.service DESTINATION lib/systemd/system)
install(FILES resources/reception/reception.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)
install(FILES resources/icons/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Man pages go out compressed, as Debian's policy asks.
file(GLOB VELMORA_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/man/*.1)
set(VELMORA_MAN_GZ)
foreach(page ${VELMORA_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
                     COMMAND gzip -9n -c ${page} > ${gz}
                     DEPENDS ${page} VERBATIM)
  list(APPEND VELMORA_MAN_GZ ${gz})
endforeach()
set(changelog_gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
                   COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/debian/changelog > ${changelog_gz}
                   DEPENDS ${PROJECT_SOURCE_DIR}/resources/debian/changelog VERBATIM)
add_custom_target(velmora_man ALL DEPENDS ${VELMORA_MAN_GZ} ${changelog_gz})
install(FILES ${VELMORA_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES resources/debian/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmora)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velmora <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "register of written inquiries for archives / журнал регистрации обращений")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Register of written inquiries for public archives and offices
 Velmora registers the letters that citizens and organisations send
 (appeals, complaints, requests for archival certificates) in the journal
 of each year, records resolutions and results, makes answer letters from
 RTF templates with the applicant's name declined into Russian cases,
 fetches inquiries from the office's web site and builds period reports.
 Several workstations may share one database file.
 Журнал регистрации письменных обращений граждан и организаций
 для архивов и учреждений: регистрация, исполнение, ответы по шаблонам,
 обращения с сайта, отчёты и резервные копии.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the library scan cannot see: the windowing plugins and Qt's Russian texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libreoffice-writer, libreoffice-calc, postgresql-client")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
include(CPack)
