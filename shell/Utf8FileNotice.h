#pragma once
// The box that tells the user that EREIGNIS.DAT was saved in UTF-8, which the program reads as
// Windows-1252 like every file it has ever read: "JÃ¼rgen" on screen and in ANSAGE.TXT, with the
// command that converts the file. Once per run, after a paint, never inside one; the file stays as
// it is.

#include "announce/Announcer.h"
#include "base/Platform.h"
#include "shell/DeferringBoxes.h"

namespace jb {

inline constexpr char kUtf8FileText[] =
    "EREIGNIS.DAT ist in UTF-8 gespeichert; gelesen wird es als Windows-1252, Umlaute erscheinen "
    "falsch. Umwandeln mit: iconv -f UTF-8 -t WINDOWS-1252";
inline constexpr char kUtf8FileCaption[] = "Zeichensatz";

class Utf8FileNotice : public Utf8LineReport {
 public:
  // Listens to announcer's scans from now on; the box goes to boxes through defer.
  Utf8FileNotice(Announcer& announcer, MessageBoxService& boxes, Deferrer defer);

  void Utf8Line(std::size_t number, std::string_view line) override;
  // Called at the end of each paint of the main window: a box that is due is shown once control
  // is back in the event loop. The scans stop looking once it is on its way.
  void AfterPaint();

 private:
  Announcer& announcer_;
  MessageBoxService& boxes_;
  Deferrer defer_;
  bool due_ = false;
  bool shown_ = false;
};

}  // namespace jb
