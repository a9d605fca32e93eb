/*
 * Opens a small module through SharedLibrary and checks what becomes of the function slots, the
 * error text and the loaded module on success and on failure. A slot pairs a function name with
 * the address of a pointer, which the constructor fills or sets to null. The fixture asks the
 * dynamic loader directly whether the module is loaded and how it words an error, so the expected
 * values do not come from the class under test.
 */
#include "base/SharedLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/fakes/TempDir.h"

namespace jb {
namespace {

using test::TempDir;

using Answer = int();
using Twice = int(int);

int StandIn() {
  return 0;
}

// A copy of the test module of its own, so that whether it is loaded tells of this test alone:
// the dynamic loader takes a file it has loaded already for the same library.
class SharedLibraryTest : public testing::Test {
 protected:
  SharedLibraryTest() { std::filesystem::copy_file(JB_TEST_MODULE, module_); }

  // RTLD_NOLOAD yields a handle only for a library that is loaded already. That handle counts as
  // one more reference, so it is closed again, or the check itself would keep the module loaded.
  bool Loaded() const {
    void* handle = ::dlopen(module_.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr)
      ::dlclose(handle);
    return handle != nullptr;
  }

  // What the dynamic loader itself says when asked for symbol in the module.
  std::string LoaderErrorForSymbol(const char* symbol) const {
    void* handle = ::dlopen(module_.c_str(), RTLD_LAZY | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    ::dlerror();
    EXPECT_EQ(::dlsym(handle, symbol), nullptr);
    // Copied before dlclose, because a later loader call may overwrite the text.
    const std::string text = ::dlerror();
    ::dlclose(handle);
    return text;
  }

  TempDir dir_;
  const std::string module_ = dir_.File("libjb-test-module.so");
};

TEST_F(SharedLibraryTest, FindsEveryFunctionAndClosesTheLibraryWithTheObject) {
  Answer* answer = nullptr;
  Twice* twice = nullptr;
  {
    // Opened into an object that exists already, as the adapters keep theirs.
    SharedLibrary library;
    // The temporary dies at the end of this statement, so the open handle has to pass to library,
    // or the module would be gone before the calls below.
    library = SharedLibrary(module_, RTLD_LAZY | RTLD_LOCAL,
                            {{"JbModuleAnswer", &answer}, {"JbModuleTwice", &twice}});
    ASSERT_TRUE(library.IsOpen()) << library.Error();
    EXPECT_EQ(library.Error(), "");
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(twice(7), 14);
    EXPECT_TRUE(Loaded());
  }
  EXPECT_FALSE(Loaded());
}

TEST_F(SharedLibraryTest, ALibraryOpenedNeverToBeUnloadedStaysWithItsFunctions) {
  Answer* answer = nullptr;
  {
    // RTLD_NODELETE keeps the module mapped after its last close, which is why answer may still be
    // called once library is gone.
    const SharedLibrary library(module_, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE,
                                {{"JbModuleAnswer", &answer}});
    ASSERT_TRUE(library.IsOpen()) << library.Error();
  }
  EXPECT_TRUE(Loaded());
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
}

TEST_F(SharedLibraryTest, AMissingLibraryIsNamedWithTheLoadersReason) {
  const std::string missing = dir_.File("libjb-no-such-library.so.0");
  ASSERT_EQ(::dlopen(missing.c_str(), RTLD_LAZY), nullptr);
  const std::string reason = ::dlerror();

  // Starts non-null, so that the null at the end shows the constructor clearing the slot.
  Answer* answer = &StandIn;
  const SharedLibrary library(missing, RTLD_LAZY | RTLD_LOCAL, {{"JbModuleAnswer", &answer}});
  EXPECT_FALSE(library.IsOpen());
  EXPECT_EQ(library.Error(), "cannot load " + missing + ": " + reason);
  EXPECT_EQ(answer, nullptr) << "a slot keeps nothing of before";
}

TEST_F(SharedLibraryTest, AMissingFunctionIsNamedAndNoneOfTheOthersIsKept) {
  const std::string reason = LoaderErrorForSymbol("JbNoSuchFunction");
  Answer* answer = nullptr;
  Answer* missing = nullptr;
  Twice* twice = nullptr;
  // The missing name stands between two that exist, so a slot filled before the failure has to be
  // emptied again.
  const SharedLibrary library(
      module_, RTLD_LAZY | RTLD_LOCAL,
      {{"JbModuleAnswer", &answer}, {"JbNoSuchFunction", &missing}, {"JbModuleTwice", &twice}});
  EXPECT_FALSE(library.IsOpen());
  EXPECT_EQ(library.Error(), module_ + " has no function JbNoSuchFunction: " + reason);
  EXPECT_EQ(answer, nullptr) << "found before the missing one";
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(twice, nullptr);
  EXPECT_FALSE(Loaded()) << "closed again";
}

}  // namespace
}  // namespace jb
