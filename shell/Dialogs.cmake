# Platform services, the small dialogs, the icon, the desktop entry and the install rules.
include(GNUInstallDirs)

target_sources(jb_shell PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/AppIcon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/AppIcon.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Dialogs.h
  ${CMAKE_CURRENT_SOURCE_DIR}/FirstPaint.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FirstPaint.h
  ${CMAKE_CURRENT_SOURCE_DIR}/QtPlatform.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/QtPlatform.h
  ${CMAKE_CURRENT_SOURCE_DIR}/About.ui
  ${CMAKE_CURRENT_SOURCE_DIR}/Alarm.ui
  ${CMAKE_CURRENT_SOURCE_DIR}/Hilfe.ui)

# The icon: one drawing, rendered at build time into the PNG sizes a desktop asks for.
add_executable(jb_render_icon ${CMAKE_CURRENT_SOURCE_DIR}/RenderIcon.cpp)
target_link_libraries(jb_render_icon PRIVATE Qt6::Svg Qt6::Gui)
if(JB_SANITIZE)
  # A build step, not part of the program: sanitizer reports about Qt would only break the build.
  target_compile_options(jb_render_icon PRIVATE -fno-sanitize=all)
  target_link_options(jb_render_icon PRIVATE -fno-sanitize=all)
endif()

set(JB_ICON_SIZES 16 22 24 32 48 64 128 256)
set(jb_icon_svg ${CMAKE_CURRENT_SOURCE_DIR}/icons/jahresbote.svg)
set(jb_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(jb_icon_pngs)
foreach(size IN LISTS JB_ICON_SIZES)
  set(png ${jb_icon_dir}/jahresbote-${size}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${jb_icon_dir}
    COMMAND jb_render_icon ${jb_icon_svg} ${size} ${png}
    DEPENDS jb_render_icon ${jb_icon_svg}
    COMMENT "Rendering the ${size} pixel icon"
    VERBATIM)
  list(APPEND jb_icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME jahresbote.png)
endforeach()
qt_add_resources(jb_shell jb_icons PREFIX /jahresbote/icons BASE ${jb_icon_dir}
                 FILES ${jb_icon_pngs})
install(FILES ${jb_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The executable is made by the main window's rules, which come after these: install it once the
# whole directory has been read.
function(jb_install_program)
  if(TARGET tivola)
    install(TARGETS tivola RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    message(WARNING "No target tivola: the program is not installed")
  endif()
endfunction()
cmake_language(DEFER CALL jb_install_program)

# The launcher and the desktop entry are written at install time for the prefix installed to.
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/InstallLauncher.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/InstallLauncher.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/InstallLauncher.cmake)
