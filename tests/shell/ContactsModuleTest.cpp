// tivola itself, started as a child process with a local folder of vCards subscribed: the checks
// come from libjahresbote-kontakte.so, found beside the program (the build tree) or where an
// install puts it relative to the program; where it is missing, the program goes on without them
// and still announces the KONTAKTE.DAT it has.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "subscription/ContactsSettings.h"
#include "subscription/qt/ContactsService.h"
#include "tests/fakes/ChildProcess.h"
#include "tests/fakes/EventLine.h"
#include "tests/fakes/FixedDate.h"
#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::Child;
using test::ChildEnvironment;
using test::Environment;

// Where the program runs from, and whether the module is there for it.
enum class Layout { BuildTree, Installed, Missing };

struct ModuleCase {
  const char* name;
  Layout layout;
};
void PrintTo(const ModuleCase& c, std::ostream* os) {
  *os << c.name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of text that contain part (Qt's platform plugins may say things of their own).
int LinesWith(const std::string& text, const std::string& part) {
  int lines = 0;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    lines += text.substr(begin, end - begin).find(part) != std::string::npos ? 1 : 0;
    begin = end + 1;
  }
  return lines;
}

class ContactsModuleTest : public ::testing::TestWithParam<ModuleCase> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.File("runtime"));
    chmod(dir.File("runtime").c_str(), 0700);
    std::filesystem::create_directory(dir.File("data"));
    std::filesystem::create_directory(dir.File("cards"));
    // Born on the day the child's clock is fixed to.
    std::ofstream(dir.File("cards") + "/bernd.vcf", std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bernd-1\r\nFN:Bernd Muster\r\n"
           "N:Muster;Bernd;;;\r\nBDAY:1980-03-15\r\nEND:VCARD\r\n";
    ContactsSettings settings;
    settings.address = dir.File("cards");
    WriteContactsSettings(dir.File("data"), settings);
  }

  // The program to start for the layout: the build tree's, or a copy in a folder of its own.
  std::string Program() {
    const std::filesystem::path built = JB_TIVOLA;
    if (GetParam().layout == Layout::BuildTree)
      return built.string();
    const std::filesystem::path bin = dir.File("prefix/bin");
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(built, bin / "tivola");
    if (GetParam().layout == Layout::Installed) {
      const std::filesystem::path modules = bin / JB_CONTACTS_MODULE_DIR;
      std::filesystem::create_directories(modules);
      std::filesystem::copy_file(built.parent_path() / kContactsModuleName,
                                 modules / kContactsModuleName);
    }
    return (bin / "tivola").string();
  }

  // Starts the program in the data directory and waits until ANSAGE.TXT names who, and its
  // standard error holds said where given, or a minute.
  bool Announces(const std::string& who, const std::string& said = {}) {
    Environment set{
        {"QT_QPA_PLATFORM", "offscreen"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"XDG_RUNTIME_DIR", dir.File("runtime")},
    };
    test::FixTheDate(set);
    const Environment env =
        ChildEnvironment(set, {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"});
    Child tivola(Program(), {}, env, dir.File("data"), dir.File("stderr.txt"));
    if (!tivola.Started()) {
      ADD_FAILURE() << "could not start " << Program();
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool announced = false;
    while (!announced && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      announced = ReadAll(dir.File("data/ANSAGE.TXT")).find(who) != std::string::npos &&
                  ReadAll(dir.File("stderr.txt")).find(said) != std::string::npos;
    }
    // Still running a moment after: a failure to load the module ends nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    running = !tivola.Wait(std::chrono::seconds(0)).has_value() && ::kill(tivola.Pid(), 0) == 0;
    tivola.Signal(SIGKILL);
    errors = ReadAll(dir.File("stderr.txt"));
    return announced;
  }

  test::TempDir dir;
  bool running = false;
  std::string errors;
};

TEST_P(ContactsModuleTest, TheCardsOfTheFolderAreAnnouncedThroughTheModuleWhereItIsFound) {
  if (GetParam().layout == Layout::Missing) {
    // KONTAKTE.DAT from an earlier check: the scan reads it without the module.
    std::ofstream(dir.File("data/KONTAKTE.DAT"), std::ios::binary) << test::EventLine(
        test::kFixedChildMonth, test::kFixedChildDay, "1970", "Geburtstag", "Carla");
    const std::string missing = std::string(kContactsModuleName) + ") fehlt";
    EXPECT_TRUE(Announces("Carla", missing)) << errors;
    EXPECT_TRUE(running) << errors;
    // One line, naming the module, and nothing else of ours.
    EXPECT_EQ(LinesWith(errors, missing), 1) << errors;
    EXPECT_EQ(LinesWith(errors, "tivola:"), 1) << errors;
    // No check ran: the old copy stays as it was.
    EXPECT_EQ(ReadAll(dir.File("data/KONTAKTE.DAT")).find("Bernd"), std::string::npos);
    return;
  }
  EXPECT_TRUE(Announces("Bernd Muster")) << errors;
  EXPECT_TRUE(running) << errors;
  EXPECT_NE(ReadAll(dir.File("data/KONTAKTE.DAT")).find("Bernd Muster"), std::string::npos);
  EXPECT_EQ(errors.find(kContactsModuleName), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ContactsModuleTest,
                         ::testing::Values(ModuleCase{"BuildTree", Layout::BuildTree},
                                           ModuleCase{"Installed", Layout::Installed},
                                           ModuleCase{"Missing", Layout::Missing}),
                         [](const ::testing::TestParamInfo<ModuleCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace jb
