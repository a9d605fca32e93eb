# The main window, the application object and the executable tivola.
target_sources(jb_shell PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/AnnouncementView.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AnnouncementView.h
  ${CMAKE_CURRENT_SOURCE_DIR}/DeferringBoxes.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DeferringBoxes.h
  ${CMAKE_CURRENT_SOURCE_DIR}/DrawSurface.h
  ${CMAKE_CURRENT_SOURCE_DIR}/MenuCommands.h
  ${CMAKE_CURRENT_SOURCE_DIR}/QtDrawSurface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QtDrawSurface.h
  ${CMAKE_CURRENT_SOURCE_DIR}/SoundOutput.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/SoundOutput.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TOptionsRecord.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TOptionsRecord.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TReminderApp.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TReminderApp.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TReminderWindow.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TReminderWindow.h
  ${CMAKE_CURRENT_SOURCE_DIR}/WindowPlacement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WindowPlacement.h)

add_executable(tivola ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
# Fontconfig is Qt's font system on Linux; the program starts it early on a thread of its own.
find_package(Fontconfig REQUIRED)
target_link_libraries(tivola PRIVATE jb_shell Fontconfig::Fontconfig)
