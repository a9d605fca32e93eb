/*
 * Checks that TrimLeading moves the text forward over its leading blanks, and which bytes of the
 * 100-byte buffer keep their old content.
 */
#include "base/EditBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace jb {
namespace {

TEST(TrimLeading, MovesTheTextToTheFrontAndLeavesTheTail) {
  EditBuffer text;
  text.fill('#');
  std::memcpy(text.data(), "  max\0", 6);
  TrimLeading(text);
  EXPECT_EQ(std::string(text.data(), 6), std::string("max\0##", 6));
  EXPECT_EQ(text[97], '#');
  EXPECT_EQ(text[98], '#');  // the last two keep what they held
  EXPECT_EQ(text[99], '#');

  // With nothing but blanks there is no text to move, so the buffer must come back unchanged.
  EditBuffer blanks;
  blanks.fill(' ');
  TrimLeading(blanks);
  EXPECT_EQ(std::string(blanks.data(), 100), std::string(100, ' '));

  EditBuffer plain{};
  std::memcpy(plain.data(), "Oma", 3);
  TrimLeading(plain);
  EXPECT_EQ(std::string(plain.data()), "Oma");
}

}  // namespace
}  // namespace jb
