// jb_desktop_entry_values: a value of the installed desktop entry, exactly as the program writes
// it into its autostart entry, for the install script, which learns the prefix only at install
// time. Prints the value alone, without a line end:
//
//   jb_desktop_entry_values exec PATH      the Exec value that runs PATH
//   jb_desktop_entry_values window-class   the StartupWMClass value

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileIo.h"
#include "desktop/DesktopEntry.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string value;
  if (args.size() == 2 && args[0] == "exec") {
    value = jb::DesktopExecValue(args[1]);
  } else if (args.size() == 1 && args[0] == "window-class") {
    value = jb::kWindowClass;
  } else {
    std::fputs("usage: jb_desktop_entry_values exec PATH | window-class\n", stderr);
    return 2;
  }
  return jb::WriteFully(STDOUT_FILENO, value.data(), value.size()) ? 0 : 1;
}
