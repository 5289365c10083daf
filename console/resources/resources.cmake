# The desktop entry and the icon, so that an installed console appears in the desktop's
# application menu.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zentrana.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zentrana.svg
        DESTINATION share/icons/hicolor/scalable/apps)
