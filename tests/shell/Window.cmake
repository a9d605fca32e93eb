# The main window, its OPTIONS.DAT and placement, and the application object.
jb_add_test(shell_options_test SOURCES TOptionsRecordTest.cpp WindowPlacementTest.cpp
            LIBS jb_shell)
jb_add_test(shell_window_test
            SOURCES WindowTestMain.cpp WindowLifecycleTest.cpp AnnouncementDisplayTest.cpp
                    MenuCommandTest.cpp
            LIBS jb_shell Qt6::Test GUI)
