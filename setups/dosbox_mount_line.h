// The mount and imgmount lines of a DOSBox configuration's [autoexec] section, read the way
// DOSBox reads them: the drive letter each one mounts, or why it mounts none for the installer.
#pragma once

#include <string>
#include <vector>

#include "setups/dosbox_conf.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {

// Whether the option `name` of mount or imgmount (without its "-", in lower case) takes the
// word after it as its value.
bool mount_option_takes_value(const std::string& name);

// Reads the mount or imgmount line `index` of `conf->autoexec_lines` into `conf`, under the
// rules of `conf->member`: `words` are its words as command_words gives them, `image_command`
// says whether it is imgmount, and `home` and `working_directory` are as parse_dosbox_conf
// takes them.
void parse_mount_line(const std::vector<Word>& words, bool image_command, size_t index,
                      const char* home, const std::string& working_directory, DosboxConf* conf);

}  // namespace razadaruz
