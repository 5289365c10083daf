# The console's HTML manual: copied beside the program in the build tree (bin/help) so that a
# console run from there finds it, and installed to share/zentrana/help, which the console looks
# for beside its bin folder.
file(GLOB zentrana_help_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/manual/*)
foreach(page IN LISTS zentrana_help_pages)
    get_filename_component(page_name ${page} NAME)
    configure_file(${page} ${CMAKE_BINARY_DIR}/bin/help/${page_name} COPYONLY)
endforeach()
install(FILES ${zentrana_help_pages} DESTINATION share/zentrana/help COMPONENT console)
