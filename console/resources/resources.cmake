# The desktop entry and the icon (scalable, and a 256-pixel bitmap for desktops without SVG
# icons), so that an installed console appears in the desktop's application menu.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zentrana.desktop DESTINATION share/applications
        COMPONENT console)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zentrana.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT console)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/zentrana.png
        DESTINATION share/icons/hicolor/256x256/apps COMPONENT console)
