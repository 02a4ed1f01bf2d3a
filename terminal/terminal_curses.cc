// The text screen, keyboard and speaker on a real terminal, through ncursesw.
//
// The terminal shows the text screen at its top-left corner whenever the installer waits;
// ncurses compares it with what the terminal already shows and sends only the cells that
// changed. Keys are read as the bytes the terminal sends (no keypad mode is asked for) and
// decoded by key_decoder.h, so every variant of a key is understood whatever TERM says.
// Rows below the screen belong to the host: from the 27th on, one names the keys of the wait at
// hand (video.h's key hint) in the terminal's own colours.
#define NCURSES_WIDECHAR 1

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "dostext/cp437.h"
#include "terminal/key_decoder.h"
#include "terminal/machine.h"
#include "terminal/pc_colors.h"
#include "terminal/terminal.h"
#include "terminal/video.h"

namespace razadaruz {

namespace {

// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int escape_wait_ms = 25;
// The longest stretch a wait sleeps before it looks for a caught signal.
constexpr int signal_check_ms = 100;

SCREEN* terminal_screen = nullptr;

// Whether the screens are shown without colour: the highlight bold, the rest plain.
bool without_colour = false;

// The terminal row (counted from 1) that names the keys of the wait at hand, when the terminal
// has that many rows; the row between it and the screen stays empty.
constexpr int key_hint_row = screen_rows + 2;

// The signal that is to end the run, 0 while none has come.
volatile sig_atomic_t caught_signal = 0;

// Bytes the terminal has sent that are not yet decoded into keys.
std::vector<uint8_t> pending_bytes;
// The scan code of an extended key whose 0 has been given and whose scan code has not.
int pending_scan = -1;

// The colour pair of each attribute, 0 while none has been made for it.
short pair_of_attribute[256];
short next_pair = 1;

void on_ending_signal(int signal_number) {
  caught_signal = signal_number;
}

void install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read of the terminal returns, so the run can end at once.
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    sigaction(signal_number, &action, nullptr);
  // A write past the file-size limit, or into a closed pipe, then fails as on a full disk
  // instead of ending the run with the terminal still taken.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

// Box characters need a UTF-8 locale; only C, C.UTF-8 and POSIX may exist.
void choose_utf8_when_not() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
  }
}

// The user's locale, its character set UTF-8 in any case.
void choose_locale() {
  std::setlocale(LC_ALL, "");
  choose_utf8_when_not();
}

// Whether the whole locale is in force. Until the first frame has been sent only the character
// set is, chosen as choose_locale would choose it: all the terminal needs, and much quicker to
// take than every part of the locale.
bool whole_locale = false;

// What the run does once, when its first frame has been sent; null when it is done or none.
void (*after_first_frame)() = nullptr;

void choose_character_set() {
  std::setlocale(LC_CTYPE, "");
  choose_utf8_when_not();
}

bool terminal_too_small() {
  return LINES < screen_rows || COLS < screen_columns;
}

// The ncurses attributes and colour pair that show a PC attribute.
void curses_look(uint8_t attribute, attr_t* attributes, short* pair) {
  *attributes = A_NORMAL;
  *pair = 0;
  if (without_colour || !has_colors()) {
    if ((attribute & 0x08) != 0) *attributes = A_BOLD;
    return;
  }
  const TerminalColors colors = terminal_colors(attribute, COLORS);
  if (colors.bold) *attributes = A_BOLD;
  if (pair_of_attribute[attribute] == 0 && next_pair < COLOR_PAIRS) {
    init_pair(next_pair, colors.foreground, colors.background);
    pair_of_attribute[attribute] = next_pair++;
  }
  *pair = pair_of_attribute[attribute];
}

// Asks for a terminal large enough for the screen, saying how large it is now and how to leave
// instead; a narrow terminal gets the short form, wrapped if need be.
void show_enlarge_request() {
  char request[160];
  std::snprintf(request, sizeof request,
                "Please enlarge the terminal to %dx%d (it is %dx%d); Ctrl+C leaves.",
                screen_columns, screen_rows, COLS, LINES);
  if (static_cast<int>(std::strlen(request)) > COLS) {
    std::snprintf(request, sizeof request, "Enlarge to %dx%d (now %dx%d); Ctrl+C leaves.",
                  screen_columns, screen_rows, COLS, LINES);
  }
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  // A request wider than the terminal wraps onto the next row.
  mvwaddstr(stdscr, 0, 0, request);
  wrefresh(stdscr);
}

// Empties the rows below the screen and names the keys of the wait at hand on the hint row, in
// the terminal's own colours.
void show_key_hint() {
  if (LINES <= screen_rows) return;
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  wmove(stdscr, screen_rows, 0);
  wclrtobot(stdscr);
  if (LINES >= key_hint_row) {
    mvwaddnstr(stdscr, key_hint_row - 1, 0, key_hint(),
               COLS < screen_columns ? COLS : screen_columns);
  }
}

// Shows the text screen, or a request to enlarge a terminal too small for it.
void present() {
  if (terminal_screen == nullptr) return;
  if (terminal_too_small()) {
    show_enlarge_request();
    return;
  }
  const VideoMemory& video = video_memory();
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      const VideoCell& cell = video.cells[row][column];
      const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.character)), L'\0'};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      curses_look(cell.attribute, &attributes, &pair);
      cchar_t shown;
      setcchar(&shown, text, attributes, pair, nullptr);
      // The bottom-right cell reports an error, yet shows.
      mvwadd_wch(stdscr, row, column, &shown);
    }
  }
  show_key_hint();
  wmove(stdscr, video.cursor_row - 1, video.cursor_column - 1);
  wrefresh(stdscr);
  if (!whole_locale) {
    choose_locale();
    whole_locale = true;
  }
  if (after_first_frame != nullptr) {
    void (*const work)() = after_first_frame;
    after_first_frame = nullptr;
    work();
  }
}

// What runs once the terminal is handed back after an ending signal.
void (*after_ending_signal)(int) = nullptr;

[[noreturn]] void end_on_signal() {
  const int signal_number = caught_signal;
  terminal_close();
  if (after_ending_signal != nullptr) after_ending_signal(signal_number);
  std::exit(128 + signal_number);
}

// Whether the terminal has gone away (its window closed, its multiplexer killed): reading it
// then gives nothing at once, for ever, and no key will come again.
bool terminal_hung_up() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) == 1 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Waits up to `timeout_ms` (-1: without end) for the terminal; takes the byte it sends into
// pending_bytes and gives true, or gives false when the time ran out. A resize redraws the
// screen and gives true as well, so that keys typed while the terminal was too small are
// taken at once; a caught Ctrl+C, SIGTERM, SIGHUP or SIGQUIT ends the run, and a terminal that
// has hung up ends it as SIGHUP does.
bool wait_for_input(int timeout_ms) {
  for (;;) {
    if (caught_signal != 0) end_on_signal();
    const int slice =
        (timeout_ms < 0 || timeout_ms > signal_check_ms) ? signal_check_ms : timeout_ms;
    wtimeout(stdscr, slice);
    const int ch = wgetch(stdscr);
    if (ch == ERR && terminal_hung_up()) caught_signal = SIGHUP;
    if (caught_signal != 0) end_on_signal();
    if (ch == KEY_RESIZE) {
      clearok(curscr, TRUE);
      present();
      return true;
    }
    if (ch != ERR && ch >= 0 && ch <= 0xFF) {
      pending_bytes.push_back(static_cast<uint8_t>(ch));
      return true;
    }
    if (ch == ERR && timeout_ms >= 0) {
      timeout_ms -= slice;
      if (timeout_ms <= 0) return false;
    }
  }
}

// Decodes the next key from the terminal, waiting for it as long as it takes.
DosKey next_key() {
  for (;;) {
    if (pending_bytes.empty() || terminal_too_small()) {
      wait_for_input(-1);
      continue;
    }
    DecodeResult result =
        decode_terminal_key(pending_bytes.data(), pending_bytes.size(), /*more_may_follow=*/true);
    if (result.status == DecodeStatus::need_more && !wait_for_input(escape_wait_ms)) {
      result = decode_terminal_key(pending_bytes.data(), pending_bytes.size(), false);
    }
    if (result.status == DecodeStatus::need_more) continue;
    pending_bytes.erase(pending_bytes.begin(),
                        pending_bytes.begin() + static_cast<std::ptrdiff_t>(result.consumed));
    if (result.status == DecodeStatus::key) return result.key;
  }
}

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the terminal type that TERM names can show the screen: known, and able to put the
// cursor anywhere. Looked up before anything is sent to the terminal.
bool terminal_type_usable(char* error, size_t error_size) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    std::snprintf(error, error_size, "TERM is not set: the terminal type is unknown");
    return false;
  }
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) {
    std::snprintf(error, error_size, "unknown terminal type '%s'", term);
    return false;
  }
  const char* move_sequence = tigetstr("cup");
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  const bool addressable =
      move_sequence != nullptr && reinterpret_cast<intptr_t>(move_sequence) != -1;
  const bool prints_on_paper = tigetflag("hc") > 0 || tigetflag("gn") > 0;
  del_curterm(cur_term);
  if (!addressable || prints_on_paper) {
    std::snprintf(error, error_size, "the terminal type '%s' cannot move the cursor", term);
    return false;
  }
  return true;
}

// What terminal_prepare found.
struct Prepared {
  bool done = false;
  bool on_a_terminal = false;
  bool type_usable = false;
  char error[256] = "";
} prepared;

}  // namespace

void terminal_prepare() {
  if (prepared.done) return;
  prepared.done = true;
  choose_character_set();
  prepared.on_a_terminal = isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
  prepared.type_usable =
      prepared.on_a_terminal && terminal_type_usable(prepared.error, sizeof prepared.error);
}

bool terminal_open(bool monochrome, char* error, size_t error_size) {
  install_signal_handlers();
  terminal_prepare();
  if (!prepared.on_a_terminal) {
    std::snprintf(error, error_size, "standard input and output must be a terminal");
    return false;
  }
  if (!prepared.type_usable) {
    std::snprintf(error, error_size, "%s", prepared.error);
    return false;
  }
  const char* no_color = std::getenv("NO_COLOR");
  without_colour = monochrome || (no_color != nullptr && *no_color != '\0');
  terminal_screen = newterm(nullptr, stdout, stdin);
  if (terminal_screen == nullptr) {
    const char* term = std::getenv("TERM");
    std::snprintf(error, error_size, "cannot use the terminal type '%s'",
                  term != nullptr ? term : "");
    return false;
  }
  set_term(terminal_screen);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  if (!without_colour && has_colors()) {
    start_color();
    // Every cell has colours of its own; the terminal's own colours are then the normal ones,
    // which ncurses goes back to after each update with a shorter sequence.
    use_default_colors();
  }
  curs_set(1);
  return true;
}

void terminal_close() {
  if (terminal_screen == nullptr) return;
  present();
  endwin();
  delscreen(terminal_screen);
  terminal_screen = nullptr;
}

uint8_t machine_read_key_byte() {
  if (pending_scan >= 0) {
    const uint8_t scan = static_cast<uint8_t>(pending_scan);
    pending_scan = -1;
    return scan;
  }
  present();
  const DosKey key = next_key();
  if (key.code == 0) pending_scan = key.scan;
  return key.code;
}

void machine_pause_ms(int ms) {
  // From the moment the pause begins: what present() does after the first frame is within it.
  const long long deadline = now_ms() + ms;
  present();
  for (long long left = ms; left > 0; left = deadline - now_ms()) {
    wait_for_input(static_cast<int>(left));
  }
}

void machine_beep_ms(int ms) {
  present();
  ::beep();
  machine_pause_ms(ms);
}

uint8_t machine_start_attribute() {
  return 0x07;
}

void terminal_on_ending_signal(void (*after_close)(int signal_number)) {
  after_ending_signal = after_close;
}

void terminal_after_first_frame(void (*work)()) {
  after_first_frame = work;
}

}  // namespace razadaruz
