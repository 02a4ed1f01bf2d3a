/*
 * Turns the argument list into a CommandLine, then checks its drives against the host's files.
 * parse_command_line walks the arguments once and fills the result; rules between options, such as
 * --json against --quiet, wait until the loop is over because options may come in any order.
 * check_drive_folders is a second step on the same object, as it reads the action, drives,
 * partitions and set-up that the parser left there. Both report failure alike: action becomes
 * usage_error and error holds the message, so a caller has to look at action after each step.
 */
#include "shell/command_line.h"

#include <sys/stat.h>

#include "drives/disk_image_probe.h"
#include "drives/dos_paths.h"
#include "drives/image_fsck.h"
#include "host/host_files.h"
#include "host/text_helpers.h"
#include "shell/setup_options.h"

namespace razadaruz {

namespace {

constexpr const char drive_option[] = "--drive";

// Applies one "LETTER=DIR" (or "LETTER:=DIR") argument of --drive.
bool apply_drive(CommandLine& command_line, const std::string& value, const char* home) {
  // The letter sits at 0, so "=" can only be at 1 or 2. "c=/dos" has it at 1; "C:=/dos" has it at
  // 2 and passes because value[1] is the colon; "CD=/dos" also has it at 2 but fails that test. An
  // "=" at 0 leaves no letter and is refused before value[0] is looked at.
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0 || equals > 2) return false;
  const char letter = value[0];
  if (!is_ascii_letter(letter)) return false;
  if (equals == 2 && value[1] != ':') return false;
  // When "=" is the last character, substr starts exactly at the end, which yields an empty string
  // and does not throw.
  const std::string folder = expand_home(value.substr(equals + 1), home);
  if (folder.empty()) return false;
  const int index = drive_number_of(letter);
  // A plain assignment, so a later --drive for the same letter replaces the earlier folder.
  // Whether the path exists is not asked here; check_drive_folders does that.
  command_line.drives.paths[index] = folder;
  command_line.drives.any = true;
  return true;
}

// Applies one "LETTER=N" (or "LETTER:=N") argument of --partition, N from 1 to 4.
bool apply_partition(CommandLine& command_line, const std::string& value) {
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0 || equals > 2) return false;
  if (!is_ascii_letter(value[0]) || (equals == 2 && value[1] != ':')) return false;
  const std::string number = value.substr(equals + 1);
  // Exactly one digit is taken, so "01" and "12" are refused as well as "0" and "5". The stored
  // number is therefore 1 to 4, which leaves 0 free to mean that no --partition was given for the
  // drive; check_drive_folders relies on that.
  if (number.size() != 1 || number[0] < '1' || number[0] > '4') return false;
  command_line.drives.partitions[drive_number_of(value[0])] = number[0] - '0';
  return true;
}

// Whether `path` is a full DOS directory path, as the screens take a directory to copy from:
// a drive letter, ":" and a backslash, then levels DOS can hold, in at most 199 characters.
bool is_full_directory_path(const std::string& path) {
  static const std::vector<std::string> no_directories[26];
  DosPath parsed;
  // The order of the tests matters: the size is checked first, so the three characters looked at
  // next do exist. "A:\" is the shortest form that can pass; "A:" and "A:GSS" stop before the
  // parser, the first for its length and the second for want of the backslash.
  return path.size() >= 3 && path.size() <= 199 && is_ascii_letter(path[0]) && path[1] == ':' &&
         path[2] == '\\' && parse_dos_path(path.c_str(), 0, no_directories, &parsed);
}

// The inverse of the letter's place in the alphabet: 0 gives "A:" and 25 gives "Z:".
std::string drive_name(int index) {
  return std::string(1, static_cast<char>('A' + index)) + ":";
}

// The value of the option `name` at argv[*i]: the next argument for "--name VALUE", the
// rest for "--name=VALUE". False when there is none, or it is empty.
bool option_value(const std::string& name, int argc, const char* const* argv, int* i,
                  std::string* value) {
  // Call it only for an argument that is `name` itself or `name` followed by "=", since the last
  // branch cuts off that many characters without looking. "--drive C=/dos" and "--drive=C=/dos"
  // both give "C=/dos"; only the first "=" is removed.
  const std::string argument = argv[*i];
  if (argument == name) {
    // Moving *i forward makes the caller's loop skip the value, which would otherwise be parsed as
    // an option. The next argument is taken whatever it looks like: after --settings, "--quiet" is
    // a file name.
    if (*i + 1 >= argc) return false;
    *value = argv[++*i];
  } else {
    *value = argument.substr(name.size() + 1);
  }
  // An empty value counts as missing, which lets the parser use an empty string to mean that an
  // option was not given.
  return !value->empty();
}

bool is_option(const std::string& argument, const std::string& name) {
  // The "=" in the prefix is what keeps "--set" from matching "--settings" or "--setup". Searching
  // backwards from position 0 can only match at the very start, so this is a prefix test.
  return argument == name || argument.rfind(name + "=", 0) == 0;
}

// Starts from a fresh CommandLine, so nothing parsed before the mistake travels along with the
// error.
CommandLine usage_error(std::string error) {
  CommandLine command_line{};
  command_line.action = CommandAction::usage_error;
  command_line.error = std::move(error);
  return command_line;
}

}  // namespace

// Expects argv without the program's name: index 0 is already parsed as an argument, and a lone
// --help has argc 1. With no arguments at all the action stays run. The flags declared below only
// gather what was seen; the action for --complete, --uninstall and --show-settings is chosen after
// the loop. The first mistake ends the parse.
CommandLine parse_command_line(int argc, const char* const* argv, const char* home) {
  CommandLine command_line{};
  command_line.action = CommandAction::run;
  bool options_ended = false;
  bool complete = false;
  bool uninstall = false;
  bool show_settings = false;
  // Keeps the name of the last such option for the error message and stays null when there was
  // none. --uninstall satisfies it as well, subject to the checks of its own branch.
  const char* complete_only = nullptr;  // an option that only --complete takes
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options_ended) {
      // The program takes no operands: whatever follows "--" is one too many.
      return usage_error("unexpected argument '" + argument + "'");
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      // Requiring a single argument rules out every combination at once, so none of the checks
      // after the loop needs to consider this action. --version and the two lists use the same
      // rule.
      if (argc != 1) return usage_error("--help takes no other options");
      command_line.action = CommandAction::help;
    } else if (argument == "--version") {
      if (argc != 1) return usage_error("--version takes no other options");
      command_line.action = CommandAction::version;
    } else if (argument == "--monochrome") {
      command_line.monochrome = true;
    } else if (is_option(argument, drive_option)) {
      std::string value;
      if (!option_value(drive_option, argc, argv, &i, &value)) {
        return usage_error("--drive needs LETTER=DIR");
      }
      if (!apply_drive(command_line, value, home)) {
        return usage_error("bad drive '" + value + "': expected LETTER=DIR with a letter A to Z");
      }
    } else if (const char* name = setup_option_of(argument)) {
      // The name found here comes without any "=VALUE" part, as option_value needs it.
      std::string value;
      // The result is not tested: when the value is missing, `value` stays empty and
      // take_setup_option is given it that way. The refusal, if there is one, carries the message
      // that function writes.
      option_value(name, argc, argv, &i, &value);
      std::string error;
      if (!take_setup_option(name, value, home, &command_line.setup, &command_line.emulator,
                             &error))
        return usage_error(error);
    } else if (is_option(argument, "--partition")) {
      std::string value;
      if (!option_value("--partition", argc, argv, &i, &value)) {
        return usage_error("--partition needs LETTER=N");
      }
      if (!apply_partition(command_line, value)) {
        return usage_error("bad partition '" + value +
                           "': expected LETTER=N with a letter A to Z and N from 1 to 4");
      }
    } else if (argument == "--quiet") {
      command_line.quiet = true;
    } else if (argument == "--json") {
      command_line.json = true;
    } else if (argument == "--complete") {
      complete = true;
    } else if (argument == "--list-setups") {
      if (argc != 1) return usage_error("--list-setups takes no other options");
      command_line.action = CommandAction::list_setups;
    } else if (argument == "--uninstall") {
      uninstall = true;
    } else if (argument == "--show-settings") {
      show_settings = true;
    } else if (argument == "--list-devices") {
      if (argc != 1) return usage_error("--list-devices takes no other options");
      command_line.action = CommandAction::list_devices;
    } else if (argument == "--backup") {
      command_line.backup = true;
      complete_only = "--backup";
    } else if (argument == "--dry-run") {
      command_line.dry_run = true;
      complete_only = "--dry-run";
    } else if (argument == "--edit-setup") {
      command_line.edit_setup = true;
      complete_only = "--edit-setup";
    } else if (is_option(argument, "--settings")) {
      std::string value;
      if (!option_value("--settings", argc, argv, &i, &value)) {
        return usage_error("--settings needs a FILE");
      }
      // An empty settings_file stands for "not given", so this must be tested before the
      // assignment. Unlike --drive, a second --settings is an error and does not replace the
      // first.
      if (!command_line.settings_file.empty()) return usage_error("--settings given twice");
      command_line.settings_file = expand_home(value, home);
    } else if (is_option(argument, "--set")) {
      std::string value;
      // The value must still hold an "=" after option_value has removed the option's own:
      // "--set=FIELD=VALUE" leaves "FIELD=VALUE", while "--set=FIELD" leaves "FIELD" and is
      // refused. Field names are not checked here, and the assignments keep the order in which
      // they were given.
      if (!option_value("--set", argc, argv, &i, &value) || value.find('=') == std::string::npos) {
        return usage_error("--set needs FIELD=VALUE");
      }
      command_line.assignments.push_back(value);
      complete_only = "--set";
    } else if (is_option(argument, "--copy-from")) {
      std::string value;
      if (!option_value("--copy-from", argc, argv, &i, &value)) {
        return usage_error("--copy-from needs a DOS directory");
      }
      // At most one of copy_from and copy_from_host is ever filled, so both are tested to notice a
      // second --copy-from of either kind.
      if (!command_line.copy_from.empty() || !command_line.copy_from_host.empty())
        return usage_error("--copy-from given twice");
      // The DOS reading is tried first and wins. A host folder whose name looks like a full DOS
      // path can still be named with a leading "./", which fails the drive-letter test and goes to
      // the host branch.
      if (is_full_directory_path(value)) {
        command_line.copy_from = value;
      } else {
        // A host folder or disk image, which becomes a drive of its own for the run.
        const std::string host_path = expand_home(value, home);
        // The struct keyword is required, because stat alone names the function called on the next
        // line.
        struct stat status {};
        // stat follows symbolic links, so a link to a folder or to an image file is accepted. The
        // short circuit keeps st_mode from being read when the call failed.
        if (stat(host_path.c_str(), &status) != 0 ||
            (!S_ISDIR(status.st_mode) && !S_ISREG(status.st_mode))) {
          return usage_error("bad directory '" + value +
                             "' to copy from: expected a full DOS path (a drive letter, \":\\\" "
                             "and names DOS can hold), or a host folder or disk image that exists");
        }
        command_line.copy_from_host = host_path;
      }
      complete_only = "--copy-from";
    } else {
      return usage_error("unknown argument '" + argument + "'");
    }
  }
  if (command_line.json && command_line.quiet) {
    return usage_error("--json and --quiet exclude each other");
  }
  if (!command_line.emulator.empty() && command_line.setup.empty())
    return usage_error("--emulator needs --setup");
  if (show_settings) {
    // Only the settings file and --set make what it prints.
    const bool other = complete || uninstall || command_line.drives.any || command_line.backup ||
                       command_line.dry_run || command_line.edit_setup ||
                       !command_line.copy_from.empty() || command_line.monochrome ||
                       command_line.quiet || command_line.json || !command_line.setup.empty();
    if (other) return usage_error("--show-settings takes only --settings and --set");
    // Returning here passes over the complete_only test below. That is why --set, which fills
    // complete_only, is accepted with --show-settings although neither --complete nor --uninstall
    // is there.
    command_line.action = CommandAction::show_settings;
    return command_line;
  }
  if (complete && uninstall) return usage_error("--complete and --uninstall exclude each other");
  if (uninstall) {
    if (command_line.monochrome)
      return usage_error("--monochrome draws no screen with --uninstall");
    if (command_line.edit_setup) return usage_error("--edit-setup adds nothing with --uninstall");
    command_line.action = CommandAction::uninstall;
  } else if (complete) {
    if (command_line.monochrome) return usage_error("--monochrome draws no screen with --complete");
    // There has to be an emulator configuration to add lines to, so --setup or --dosbox-conf must
    // have filled setup. The test waits until now because those options may follow --edit-setup.
    if (command_line.edit_setup && command_line.setup.empty()) {
      return usage_error(
          "--edit-setup needs the emulator's set-up: --setup WHERE or --dosbox-conf FILE");
    }
    command_line.action = CommandAction::complete;
  } else if (complete_only != nullptr) {
    // Reached only when neither --complete nor --uninstall was given. "--backup --dry-run" alone
    // reports "--dry-run needs --complete or --uninstall", since the later option overwrote the
    // name.
    return usage_error(std::string(complete_only) + " needs --complete or --uninstall");
  }
  // Help, version and the lists also end up here with the action set in the loop; as sole
  // arguments they leave all the other flags clear and pass each check.
  return command_line;
}

// Call it after a successful parse. It stops at the first drive it refuses, in the order A to Z,
// and overwrites action; when nothing is refused, action is left as it was. It also passes the
// drives to the probing step, so they are not merely read here.
void check_drive_folders(CommandLine& command_line) {
  // Returns nothing, which is what allows "return refuse(...)" in a void function: one statement
  // that records the error and leaves.
  const auto refuse = [&command_line](std::string error) {
    command_line.action = CommandAction::usage_error;
    command_line.error = std::move(error);
  };
  // The images are probed side by side first; the drives are then judged in their order.
  // Without the screens each image is checked below: its check goes on beside the probes.
  probe_drive_images(&command_line.drives,
                     command_line.action == CommandAction::complete && fsck_installed());
  for (int i = 0; i < 26; ++i) {
    const std::string& path = command_line.drives.paths[i];
    const int partition = command_line.drives.partitions[i];
    // Built for the messages only, in the form the user would type: entry 2 on the third drive
    // reads "--partition C=2".
    const std::string partition_option = "--partition " +
                                         std::string(1, static_cast<char>('A' + i)) + "=" +
                                         std::to_string(partition);
    if (path.empty()) {
      // The emulator's set-up, applied later, may still give the drive its image.
      if (partition != 0 && command_line.setup.empty()) {
        return refuse(partition_option + ": drive " + drive_name(i) + " is not given");
      }
      continue;
    }
    struct stat status {};
    // Any failure of stat counts as "does not exist", an unreadable parent folder included. Such a
    // path is still accepted as long as no partition was asked for, as a drive with no disk in it.
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && S_ISREG(status.st_mode)) {
      DiskImageLayout layout;
      std::string reason;
      std::string real;
      // The path is resolved first, because both the probe and the file-system check below work on
      // `real`. The probe receives this drive's own entry of probes and the partition, where 0
      // means none was chosen, and it has to succeed before `layout` is used further down.
      if (!real_path_of(path, &real) ||
          !probe_drive_image(real, partition, &command_line.drives.probes[i], &layout, &reason)) {
        // If resolving the path fails, the probe is never called and nothing has written a reason,
        // so a general one is put in to keep the message whole.
        if (reason.empty()) reason = "it cannot be read";
        return refuse("drive " + drive_name(i) + " '" + path +
                      "' is a file, refused as a disk image: " + reason);
      }
      // Without the screens an image that would not be written is refused before the run; the
      // screens show it as a disk that cannot be read.
      if (command_line.action == CommandAction::complete && fsck_installed() &&
          !image_file_system_sound(real, layout, &reason)) {
        return refuse("drive " + drive_name(i) + " '" + path +
                      "' is a disk image that is not written: its file system " + reason);
      }
      continue;
    }
    // Devices, pipes and sockets end here. Regular files have already left through the branch
    // above, so only folders and missing paths go on.
    if (exists && !S_ISDIR(status.st_mode)) {
      return refuse("drive " + drive_name(i) + " '" + path +
                    "' is neither a folder nor a disk image file");
    }
    // A partition only makes sense inside an image, so a folder or a missing path is refused once
    // one was asked for. "--partition D=2" with a missing /x gives "--partition D=2: drive D: '/x'
    // does not exist, not a disk image file".
    if (partition != 0) {
      return refuse(partition_option + ": drive " + drive_name(i) + " '" + path + "' " +
                    (exists ? "is a folder" : "does not exist") + ", not a disk image file");
    }
  }
}

// The adjacent literals join into one string with nothing put between them, so each line needs its
// own "\n". The string lives as long as the program, and callers must not free it.
const char* usage_line() {
  return "usage: razadaruz [--complete | --uninstall] [DRIVES] [OPTION]...\n"
         "       razadaruz --list-devices | --list-setups | --help | --version\n";
}

// Much of this text restates rules the code above enforces, such as the letter forms of --drive, N
// from 1 to 4 and which options need --complete or --uninstall. A change to the parser has to be
// carried over here and to usage_line by hand, as nothing ties them together.
const char* help_text() {
  return "usage: razadaruz [DRIVES] [--settings FILE] [--monochrome] [--quiet | --json]\n"
         "       razadaruz --complete | --uninstall [DRIVES] [--settings FILE]\n"
         "                 [--set FIELD=VALUE]... [--copy-from DOSDIR] [--backup]\n"
         "                 [--dry-run] [--edit-setup] [--quiet | --json]\n"
         "       razadaruz --show-settings [--settings FILE] [--set FIELD=VALUE]...\n"
         "       razadaruz --list-devices | --list-setups | --help | --version\n"
         "DRIVES: [--drive LETTER=PATH]... [--partition LETTER=N]...\n"
         "        [--setup WHERE [--emulator NAME]] [--dosbox-conf FILE]\n"
         "\n"
         "Installs the GSS CGI graphics drivers for a colour output device on DOS drives\n"
         "that are folders or disk images of this machine, as a DOS emulator maps them.\n"
         "\n"
         "Options:\n"
         "  --drive LETTER=PATH\n"
         "                      make the folder or disk image PATH the DOS drive LETTER:\n"
         "                      (A to Z, either case, optionally followed by a colon);\n"
         "                      may repeat, the last one for a letter wins; a missing\n"
         "                      PATH is a drive with no disk in it; a leading ~ is the\n"
         "                      home folder. With any --drive, only the letters given\n"
         "                      are drives. A disk image is a floppy image or a hard-disk\n"
         "                      image with an MBR, whose first FAT partition is the drive\n"
         "  --partition LETTER=N\n"
         "                      make the drive the partition in entry N (1 to 4) of the\n"
         "                      MBR of its hard-disk image, not its first FAT partition\n"
         "  --setup WHERE       map the other drives from an emulator's set-up, read as\n"
         "                      that emulator reads it: a configuration file of DOSBox,\n"
         "                      dosbox-staging or DOSBox-X, an 86Box machine folder or\n"
         "                      its 86box.cfg, a PCem .cfg file; an emulator's name\n"
         "                      (dosbox, dosbox-staging, dosbox-x) for the files it\n"
         "                      loads with no arguments here; 86box:MACHINE or\n"
         "                      pcem:MACHINE for a machine in its usual place\n"
         "  --emulator NAME     read the file of --setup as that emulator's: dosbox,\n"
         "                      dosbox-staging, dosbox-x, 86box or pcem\n"
         "  --dosbox-conf FILE  the same as --setup FILE --emulator dosbox\n"
         "  --settings FILE     keep the settings in FILE instead of razadaruz.set\n"
         "  --monochrome        show the screens without colour\n"
         "  --quiet             print no report of what the run changed\n"
         "  --json              print the report as one JSON object instead (its schema\n"
         "                      is in the manual page); with --dry-run it holds the\n"
         "                      differences\n"
         "  --complete          complete the installation without the screens, from the\n"
         "                      settings file: nothing is asked (the answer is yes), a\n"
         "                      drive with no disk fails its step, the settings file is\n"
         "                      not rewritten\n"
         "  --uninstall         take the installation back out without the screens: its\n"
         "                      lines in CONFIG.SYS and AUTOEXEC.BAT, then the GSS files\n"
         "                      those lines name and the directories left empty; every\n"
         "                      other byte stays\n"
         "  With --complete or --uninstall only (--uninstall takes --copy-from, unused):\n"
         "    --set FIELD=VALUE   change a field of the settings for this run, by one of\n"
         "                        the field names that --show-settings prints\n"
         "    --copy-from DOSDIR  first copy GSSCGI.SYS and the device's driver from\n"
         "                        DOSDIR, a full DOS path such as A:\\, into the GSS\n"
         "                        files directory; DOSDIR may also be a host folder or\n"
         "                        disk image, a drive of its own for the run\n"
         "    --backup            first back the startup files up as CONFIG.SAV and\n"
         "                        AUTOEXEC.SAV (--uninstall: those it changes, keeping\n"
         "                        a backup that is there)\n"
         "    --dry-run           change nothing: print the differences, the copies\n"
         "                        and the removals\n"
         "    --edit-setup        add to the emulator's configuration the lines that make\n"
         "                        the drivers load (a backup NAME.sav made beside it)\n"
         "  --show-settings     print the settings (the settings file, then --set) as\n"
         "                      FIELD=VALUE lines, one a field, which --set takes back\n"
         "  --list-devices      print the devices: id, class, name and driver, tab-parted\n"
         "  --list-setups       print the emulators' set-ups found for this user:\n"
         "                      emulator, name, configuration file, C: and A:, tab-parted\n"
         "  -h, --help          print this text and exit\n"
         "  --version           print the version and the licence and exit\n"
         "  --                  end the options\n"
         "\n"
         "Without --drive, drive X: is the folder dos/x (or dos/X) of the working\n"
         "directory (dos/c is created when missing). The settings are kept in\n"
         "razadaruz.set in the working directory. The files of a disk image are read\n"
         "and written through mtools, which must be installed.\n"
         "\n"
         "Keys on the screens:\n"
         "  menus         the item's number or its highlighted letter, either case;\n"
         "                0, Enter, Space, F1 or F7 go back (on the main menu: Exit)\n"
         "  device lists  1 to 9 and A to H pick a line, M shows the next page\n"
         "  questions     Y, Enter or Space answer yes; N, 0, F1 or F7 answer no\n"
         "  paths         Home, End, Left, Right, Ins (insert or overwrite), Del,\n"
         "                Backspace, Ctrl+End (delete to the end of the line),\n"
         "                F1 cancels and keeps the old value, Enter accepts\n"
         "  Ctrl+C        ends the run at once without saving; Ctrl+Z suspends it\n"
         "\n"
         "Exit status: 0 after a normal end; 1 when the settings could not be saved or\n"
         "read, the run could not start (no terminal, dos/c not made) or the output\n"
         "could not be written; 2 for a bad option or a setting the screens could not\n"
         "choose; 3 when the installation left a file not written or a step failed\n"
         "(with --uninstall: a removal failed);\n"
         "130 after Ctrl+C, 143 after SIGTERM, 129 after SIGHUP, 131 after SIGQUIT.\n"
         "\n"
         "The manual page tells everything in full: man razadaruz\n";
}

std::string version_text(const char* version) {
  // The first piece is made a std::string so that "+" joins text; two bare literals could not be
  // added. `version` must not be null, since it is appended as a C string.
  return std::string("razadaruz ") + version +
         "\n"
         "Copyright (c) 2026 The Razadaruz Developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace razadaruz
