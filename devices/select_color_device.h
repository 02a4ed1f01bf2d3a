// The Select Color Device menu: the output device, its port and its output parameters.
#pragma once

#include <cstddef>

#include "records/host_changes.h"

namespace razadaruz {

// Runs the menu until the user leaves it; choices change the settings in memory only.
void select_color_device();

// Writes the port as the menu shows it into `text` (`size` bytes): LPT1:, COM2:9600,N,8,1,
// or the output file's path without a colon.
void describe_port(char* text, size_t size);

// Asks for the path and name of an output file as the port; a file that exists (and may be
// overwritten) or could be created empty becomes the port. Anything else leaves the port as
// it was. Tells how it went (step "output file"), and keeps that in the record of the run:
// written when the file was created, unchanged when an existing one was chosen as it stands,
// declined at a question or when cancelled, failed with the reason.
FileChange choose_output_file();

}  // namespace razadaruz
