#pragma once
// The rule that finds the installed program's data directory, as the launcher runs it.

namespace jb {

// The text of DataDirRule.sh beside this header, built in at configure time: POSIX shell that
// defines jb_find_data_dir.
extern const char* const kDataDirRule;

}  // namespace jb
