// The two screens that open every run: the title banner and the installation warning.
#pragma once

namespace razadaruz {

// Clears the screen and draws the title banner with the maker's notice below it; leaves the
// normal attribute in force and the cursor at (1,25).
void show_title_banner();

// Clears the screen, draws the warning box and asks "Continue installation? (Y/N) " with a
// beep. Gives true to continue (Y, Enter, Space), false to stop (N, 0, F1, F7). Leaves the
// normal attribute in force.
bool ask_continue_installation();

}  // namespace razadaruz
