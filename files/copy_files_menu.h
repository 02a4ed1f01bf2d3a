// The Copy Files menu: where the driver files come from and go to, and the copies of the two
// driver files the installation needs.
#pragma once

namespace razadaruz {

// Runs the menu until the user leaves it; the drive to copy from starts at "A:\" on every
// entry.
void run_copy_files_menu();

}  // namespace razadaruz
