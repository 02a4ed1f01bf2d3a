// The real terminal behind the text screen: taken over at the start of a run and handed back
// at its end.
#pragma once

#include <cstddef>

namespace razadaruz {

// Takes over the terminal on standard input and output: full screen, keys unechoed, the
// handlers of Ctrl+C, SIGTERM, SIGHUP and SIGQUIT installed, file-size and broken-pipe
// signals ignored. `monochrome`, or a non-empty NO_COLOR, shows the screen without colour.
// Gives false with a one-line reason in `error` (of `error_size` bytes), before anything is
// sent, when there is no terminal or its type cannot show the screen (TERM=dumb, unknown).
bool terminal_open(bool monochrome, char* error, size_t error_size);

// Does what terminal_open does before it sends anything (the character set chosen, the
// terminal and its type looked up), so that terminal_open takes the screen sooner; sends
// nothing and refuses nothing: terminal_open still gives its refusals.
void terminal_prepare();

// Shows the text screen one last time and hands the terminal back as it was found.
void terminal_close();

// What the run does when a signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) ends it: once the terminal
// is handed back, `after_close` runs with the signal's number (null: nothing), then the program
// exits with 128 plus that number.
void terminal_on_ending_signal(void (*after_close)(int signal_number));

// What the run does once its first frame has been sent to the terminal (null: nothing): work
// the first frame need not wait for, done while the screen already shows. A pause that shows
// the first frame lasts no longer for it, unless the work takes longer than the pause.
void terminal_after_first_frame(void (*work)());

}  // namespace razadaruz
