# Tests of the platform services, the small dialogs, the icon and the installed files.
jb_add_test(shell_dialogs_test
  SOURCES DialogsTest.cpp OffscreenMain.cpp
  LIBS jb_shell Qt6::Test
  GUI)
jb_add_test(shell_platform_test
  SOURCES QtPlatformTest.cpp AppIconTest.cpp FirstPaintTest.cpp OffscreenMain.cpp
  LIBS jb_shell Qt6::Test
  GUI)

if(JB_TESTS)
  # Installs into scratch prefixes and checks what a desktop needs; the program must be built.
  add_test(NAME shell_install_test
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/InstallTest.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(shell_install_test PROPERTIES TIMEOUT 300)
endif()
