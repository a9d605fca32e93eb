// tivola: Jahresbote, the reminder of the yearly events near today.

#include <memory>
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
  });
  return app.Run();
}
