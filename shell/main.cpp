// tivola: Jahresbote, the reminder of the yearly events near today.

#include <fontconfig/fontconfig.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "shell/QtPlatform.h"
#include "shell/SoundOutput.h"
#include "shell/TReminderApp.h"
#include "sound/SdlSoundDevice.h"

int main(int argc, char** argv) {
  // Counted before Qt takes out the options it knows (-platform, -style ...): the program takes no
  // parameters at all, Qt's included.
  const int parameterCount = argc - 1;
  int qtArgc = argc;
  std::vector<char*> qtArgv(argv, argv + argc);
  qtArgv.push_back(nullptr);

  // Fontconfig's start, reading its configuration and font caches, is among the largest costs
  // before the first paint and needs nothing from Qt: it runs on another core while Qt starts and
  // the menu is built. The window waits for it before its first font, or Qt would start a second
  // fontconfig alongside.
  std::jthread fontconfig([] { FcInit(); });

  jb::SystemClock clock;
  jb::RealProcessExit exit;
  jb::SdlSoundDevice device;
  jb::TReminderApp app(qtArgc, qtArgv.data());
  jb::QtMessageBoxService boxes([&app]() -> QWidget* { return app.MainWindow(); });

  app.InitMainWindow({
      .boxes = boxes,
      .clock = clock,
      .exit = exit,
      .makeSound =
          [&device](jb::MelodyPlayer::NoDriverNotice noDriver) {
            return std::make_unique<jb::PlayerSoundOutput>(device, std::move(noDriver));
          },
      .parameterCount = parameterCount,
      .awaitFonts =
          [&fontconfig] {
            if (fontconfig.joinable())
              fontconfig.join();
          },
  });
  return app.Run();
}
