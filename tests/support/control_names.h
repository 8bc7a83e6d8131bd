// Names that hold control characters, as a POSIX file name may, each with
// the form a diagnostic line shows it in (app/diagnostic_line.h): the first
// one is a whole forged line of the program's own after its newline.
// Windows holds no control character (and no backslash) in a name, so the
// tests that make or name such files run where the program is not Windows.
#pragma once

#include <string>
#include <vector>

namespace rezirod::test {

struct ControlName {
    std::string name;
    std::string shown;  // as a diagnostic shows it
};

inline std::vector<ControlName> ControlNames() {
    return {
        {"a\nrezirod: no problem.bin", "a\\nrezirod: no problem.bin"},
        {"tab\there.bin", "tab\\there.bin"},
        {"cr\rover.bin", "cr\\rover.bin"},
        {"\x1b[2Jclear.bin", "\\x1b[2Jclear.bin"},
        {"bell\x07 del\x7f.bin", "bell\\x07 del\\x7f.bin"},
        {"back\\slash.bin", "back\\slash.bin"},  // a backslash stays as it is
    };
}

}  // namespace rezirod::test
