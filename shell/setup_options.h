// The options that name the emulator's set-up the drives come from: --setup WHERE,
// --emulator NAME and --dosbox-conf FILE (which is --setup FILE --emulator dosbox).
#pragma once

#include <string>

namespace razadaruz {

// The set-up option `argument` is ("--setup", "--emulator", "--dosbox-conf"), alone or as
// "--name=VALUE"; null for any other argument.
const char* setup_option_of(const std::string& argument);

// Takes the option `name` with `value` (empty when none was given) into `setup` and
// `emulator` (its command-line name); `home` expands a leading "~" of the set-up's path.
// Gives false with the usage error in `error`.
bool take_setup_option(const char* name, const std::string& value, const char* home,
                       std::string* setup, std::string* emulator, std::string* error);

}  // namespace razadaruz
