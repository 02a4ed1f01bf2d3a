// The console every screen of the installer is built from: the text screen with its cursor and
// attributes, key reading and questions, the status line, the line editor and the menu
// layouts.
#pragma once

#include "console/keys.h"         // IWYU pragma: export
#include "console/line_editor.h"  // IWYU pragma: export
#include "console/menu.h"         // IWYU pragma: export
#include "console/screen.h"       // IWYU pragma: export
