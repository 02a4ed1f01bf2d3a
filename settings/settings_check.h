// The check that a settings file, or a record read from one, holds only what the screens could
// have chosen, which --complete runs before it changes anything.
#pragma once

#include <string>

#include "settings/install_settings.h"

namespace razadaruz {

// Whether every stored field of `record` (as read from a settings file, before the device
// is resolved) holds a value the screens could have chosen, and the fields set together
// agree. Gives false with a message naming the first field that does not, what it holds and
// what it may hold.
bool check_chosen_settings(const InstallSettings& record, std::string* error);

// Reads the bytes of a settings file as load_settings would and checks them as
// check_chosen_settings does; an unknown device id is refused here, where loading would put
// the default device in its place. A word of a text or a number is refused as well when it is
// longer than its field holds (loading would cut a text; a number takes at most 6 characters,
// "-32768") or holds a control byte, a NUL included (loading would part the word there): the
// screens store neither. Fields are counted as loading counts them, but for a NUL, which
// stays in its word, so that the message names the field the byte is in.
bool check_settings_file(const std::string& contents, std::string* error);

}  // namespace razadaruz
