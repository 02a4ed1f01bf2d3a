/*
 * Recognises the options that choose an emulator set-up and keeps their values in two caller-owned
 * strings, where empty means not given yet. Each call checks what earlier calls left there, so
 * conflicting options are refused in either order.
 */
#include "shell/setup_options.h"

#include <cstring>

#include "host/host_files.h"
#include "setups/emulator_setup.h"

namespace razadaruz {

const char* setup_option_of(const std::string& argument) {
  for (const char* name : {"--setup", "--emulator", "--dosbox-conf"}) {
    const size_t size = std::strlen(name);
    // The name must be followed by the end or "=": "--setup=X" matches, "--setups" does not.
    if (argument.compare(0, size, name) == 0 && (argument.size() == size || argument[size] == '='))
      return name;
  }
  return nullptr;
}

bool take_setup_option(const char* name, const std::string& value, const char* home,
                       std::string* setup, std::string* emulator, std::string* error) {
  const std::string option = name;
  if (option == "--emulator") {
    Emulator named = Emulator::dosbox;
    if (!emulator_named(value, &named)) {
      *error = "--emulator needs one of dosbox, dosbox-staging, dosbox-x, 86box, pcem";
      return false;
    }
    // Naming the same emulator twice is accepted; only a different one conflicts.
    if (!emulator->empty() && *emulator != emulator_name(named)) {
      *error = "--emulator given twice, or with --dosbox-conf";
      return false;
    }
    *emulator = emulator_name(named);
    return true;
  }
  const bool dosbox_conf = option == "--dosbox-conf";
  if (value.empty()) {
    *error = option + (dosbox_conf ? " needs a FILE" : " needs a FILE, DIR or EMULATOR");
    return false;
  }
  if (!setup->empty()) {
    *error = "--setup or --dosbox-conf given twice";
    return false;
  }
  *setup = expand_home(value, home);
  if (!dosbox_conf) return true;
  // `--emulator dosbox` before `--dosbox-conf` agrees with it and passes.
  if (!emulator->empty() && *emulator != "dosbox") {
    *error = "--dosbox-conf reads DOSBox 0.74's file, not " + *emulator + "'s: give --setup FILE";
    return false;
  }
  *emulator = "dosbox";
  return true;
}

}  // namespace razadaruz
