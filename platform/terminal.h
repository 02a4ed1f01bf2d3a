// The real terminal behind the text screen: taken over at the start of a run and handed back
// at its end.
#pragma once

#include <cstddef>

namespace razadaruz {

// Takes over the terminal on standard input and output: full screen, keys unechoed, the
// handlers of Ctrl+C, SIGTERM and SIGHUP installed. Gives false with a one-line reason in
// `error` (of `error_size` bytes) when there is no terminal to take.
bool terminal_open(char* error, size_t error_size);

// Shows the text screen one last time and hands the terminal back as it was found.
void terminal_close();

}  // namespace razadaruz
