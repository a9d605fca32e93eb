// tivola: Jahresbote, the reminder of the yearly events near today.

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/FileReplace.h"
#include "base/Paths.h"
#include "calendar/LocalClock.h"
#include "desktop/SessionBus.h"
#include "desktop/SingleInstance.h"
#include "desktop/qt/DBusNotifier.h"
#include "desktop/qt/RaiseRequests.h"
#include "exchange/cups/CupsPrinter.h"
#include "shell/NoAnswerBox.h"
#include "shell/QtPlatform.h"
#include "shell/SoundOutput.h"
#include "shell/StartupProbes.h"
#include "shell/TReminderApp.h"
#include "sound/sdl/SdlSoundDevice.h"
#include "widgets/QtFileChooser.h"

int main(int argc, char** argv) {
  // Both before any other thread starts.
  jb::FailOnEarlyFork();
  // Qt's first use of the bus (the accessibility bridge, as the window shows) would otherwise make
  // libdbus fork dbus-launch on its D-Bus thread while other threads of the start run, and a child
  // forked while another thread holds a lock (the allocator's) can wait for it for ever. The
  // program needs no bus that it would have to start: where none is there, Qt goes without.
  jb::KeepToTheSessionBusOfTheRuntimeDirectory();
  // Counted before Qt takes out the options it knows (-platform, -style ...): the program takes no
  // parameters at all, Qt's included.
  const int parameterCount = argc - 1;
  int qtArgc = argc;
  std::vector<char*> qtArgv(argv, argv + argc);
  qtArgv.push_back(nullptr);

  // One program per data directory, the working directory: a second start asks the copy there to
  // come to the front and ends, before it reads or writes any file of the program, plays anything
  // or starts a thread.
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  const std::string directory = jb::CurrentDirectory();
  const jb::SingleInstance instance =
      jb::SingleInstance::Claim(directory, jb::FindLockDirectory(), token != nullptr ? token : "");
  switch (instance.GetRole()) {
    case jb::SingleInstance::Role::Second: {
      if (instance.Answered())
        return 0;
      // The copy there is stopped or hangs; this one must not run beside it all the same.
      const std::string text = jb::NoAnswerText(directory);
      std::fprintf(stderr, "tivola: %s\n", text.c_str());
      if (jb::HaveWindowSystem()) {
        jb::TReminderApp app(qtArgc, qtArgv.data());
        jb::QtMessageBoxService boxes([]() -> QWidget* { return nullptr; });
        jb::ShowNoAnswerBox(boxes, text);
      }
      return jb::kNoAnswerExitCode;
    }
    case jb::SingleInstance::Role::Unguarded:
      std::fprintf(stderr,
                   "tivola: %s; ein zweiter Start in diesem Verzeichnis wird nicht erkannt\n",
                   instance.Problem().c_str());
      break;
    case jb::SingleInstance::Role::First:
      if (!instance.Problem().empty())
        std::fprintf(stderr, "tivola: %s\n", instance.Problem().c_str());
      // A copy killed between writing a scratch file and renaming it over one of its files left
      // the scratch file behind, and every such file has a new name. With the directory held, no
      // copy of the program is at work here.
      jb::RemoveAbandonedDataScratchFiles(".");
      break;
  }

  // Fontconfig's start, reading its configuration and font caches, is among the largest costs
  // before the first paint and needs nothing from Qt: it runs on another core while Qt starts and
  // the menu is built. The window waits for it before its first font, or Qt would start a second
  // fontconfig alongside.
  std::jthread fontconfig([] { FcInit(); });
  // So is loading SDL with the libraries it brings in, which the first melody of the start needs:
  // the device's first open (where a missing driver is reported) waits for the load, nothing else
  // does. The thread ends before the device.
  jb::SdlSoundDevice device;
  std::jthread soundLibrary([&device] { device.Preload(); });

  jb::LocalClock clock;
  jb::RealProcessExit exit;
  jb::QtWaitCursor waitCursor;
  jb::CupsPrinter printer;
  jb::TReminderApp app(qtArgc, qtArgv.data());
  // A later start in this directory brings the window, or the dialog open over it, to the front.
  jb::RaiseRequests raises(instance.ListenFd(), [&app]() -> QWidget* { return app.MainWindow(); });
  jb::QtMessageBoxService boxes([&app]() -> QWidget* { return app.MainWindow(); });
  // One for the run: import and export share the folder last chosen.
  jb::QtFileChooser files(boxes, {.owner = [&app]() -> QWidget* { return app.MainWindow(); }});

  app.InitMainWindow({
      .boxes = boxes,
      .clock = clock,
      .exit = exit,
      .waitCursor = waitCursor,
      .files = files,
      .printer = printer,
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
      // The events of today on the desktop as well, where a session bus is there.
      .makeNotifier = jb::MakeSessionNotifier,
  });
  return app.Run();
}
