// The members of the DOSBox family apart: which one wrote a configuration file, and which
// files each one loads, in its own order.
#pragma once

#include <string>
#include <vector>

#include "setups/emulator_setup.h"
#include "setups/setup_places.h"

namespace razadaruz {

// The member that `contents` (the file `path`) is for: told by the comment each member writes
// at the top of its own file, else by the file's name, else by the sections and settings only
// one member has. False when none of these decides.
bool tell_dosbox_member(const std::string& path, const std::string& contents, Emulator* member);

// The configuration files `member` loads, in order, when started with no arguments in the
// working directory (`given` empty), or with the file `given` (absolute): only those that
// exist. DOSBox 0.74: ./dosbox.conf, else ~/.dosbox/dosbox-0.74*.conf; dosbox-staging: its
// primary $XDG_CONFIG_HOME/dosbox/dosbox-staging.conf, then ./dosbox.conf, then the given
// file; DOSBox-X: ./dosbox-x.conf, else ./dosbox.conf, else its own
// $XDG_CONFIG_HOME/dosbox-x/dosbox-x-*.conf. A given file is the only one DOSBox 0.74 and
// DOSBox-X load.
std::vector<std::string> dosbox_member_files(Emulator member, const std::string& given,
                                             const SetupPlaces& places);

// Where `member` looks for its configuration with no arguments, for people.
std::string dosbox_member_places(Emulator member, const SetupPlaces& places);

// The user's own configuration files of `member` (no working-directory file): DOSBox 0.74's
// ~/.dosbox/dosbox-*.conf, dosbox-staging's primary file, DOSBox-X's
// $XDG_CONFIG_HOME/dosbox-x/dosbox-x-*.conf; and in `looked`, where it looked.
std::vector<std::string> dosbox_member_user_files(Emulator member, const SetupPlaces& places,
                                                  std::vector<std::string>* looked);

}  // namespace razadaruz
