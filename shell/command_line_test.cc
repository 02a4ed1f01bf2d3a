/*
 * Checks how the arguments of the host program become a CommandLine, and the wording of the help
 * and version texts. Parsing does not care whether a drive's path exists: "/no/such" passes it,
 * and check_drive_folders, called afterwards on the same object, may still turn a run into a usage
 * error. The parsing tests need no files, while the test of that second step makes real images in
 * a temporary folder. Tables pair arguments with the expected result, so a changed option rule
 * usually means a changed row.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/disk_image_test_fixture.h"
#include "host/host_files.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// The first element is already an option, not the program name, as parse_command_line expects. An
// empty vector passes a count of 0 and data() may then be null, so the parser must look at the
// count before it reads an argument. The fixed home makes "~/two" come out as "/home/u/two" on
// whatever machine runs the tests.
CommandLine parse(std::vector<const char*> arguments) {
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data(), "/home/u");
}

// A value may follow its option as the next argument or after "=", and a drive letter may carry a
// colon: "--drive=c:=/tmp/c" is letter C with the folder /tmp/c. "--" ends the options, and as
// operands are refused, anything after it is an error, even a valid option or a second "--".
// Several rows come in pairs, the same option accepted with one action and refused with another:
// --dry-run goes with --complete and --uninstall but not with --show-settings.
TEST(CommandLine, ActionsAndErrors) {
  const struct {
    std::vector<const char*> arguments;
    CommandAction action;
  } cases[] = {
      {{}, CommandAction::run},
      {{"--help"}, CommandAction::help},
      {{"-h"}, CommandAction::help},
      {{"--version"}, CommandAction::version},
      {{"--drive", "C=/tmp/c"}, CommandAction::run},
      {{"--drive=c:=/tmp/c", "--drive", "a=/tmp/a"}, CommandAction::run},
      {{"--bogus"}, CommandAction::usage_error},
      {{"extra"}, CommandAction::usage_error},
      {{"--drive"}, CommandAction::usage_error},
      {{"--drive", "C"}, CommandAction::usage_error},
      {{"--drive", "C="}, CommandAction::usage_error},
      {{"--drive", "1=/tmp"}, CommandAction::usage_error},
      {{"--drive", "CD=/tmp"}, CommandAction::usage_error},
      {{"--drive", "C;=/tmp"}, CommandAction::usage_error},
      {{"--drive="}, CommandAction::usage_error},
      {{"--help", "--version"}, CommandAction::usage_error},
      {{"--dosbox-conf"}, CommandAction::usage_error},
      {{"--dosbox-conf="}, CommandAction::usage_error},
      {{"--dosbox-conf", "a.conf", "--dosbox-conf=b.conf"}, CommandAction::usage_error},
      {{"--help", "--quiet"}, CommandAction::usage_error},
      {{"--"}, CommandAction::run},
      {{"--drive", "C=/tmp/c", "--"}, CommandAction::run},
      {{"--", "--help"}, CommandAction::usage_error},
      {{"--", "--drive", "C=/tmp/c"}, CommandAction::usage_error},
      {{"--", "--"}, CommandAction::usage_error},
      {{"--complete"}, CommandAction::complete},
      {{"--complete", "--set", "pen_count=4", "--set=port_name=COM1", "--backup", "--dry-run",
        "--copy-from", "A:\\", "--settings", "s.set", "--quiet", "--drive", "C=/c"},
       CommandAction::complete},
      {{"--settings=s.set"}, CommandAction::run},
      {{"--list-devices"}, CommandAction::list_devices},
      {{"--list-devices", "--quiet"}, CommandAction::usage_error},
      {{"--complete", "--monochrome"}, CommandAction::usage_error},
      {{"--set", "pen_count=4"}, CommandAction::usage_error},  // only with --complete
      {{"--backup"}, CommandAction::usage_error},
      {{"--dry-run"}, CommandAction::usage_error},
      {{"--copy-from", "A:\\"}, CommandAction::usage_error},
      // The set-up to edit is the one the drives come from.
      {{"--complete", "--edit-setup", "--dosbox-conf", "d.conf"}, CommandAction::complete},
      {{"--complete", "--edit-setup", "--drive", "C=/c"}, CommandAction::usage_error},
      {{"--edit-setup", "--dosbox-conf", "d.conf"}, CommandAction::usage_error},
      {{"--complete", "--set"}, CommandAction::usage_error},
      {{"--complete", "--set", "pen_count"}, CommandAction::usage_error},
      {{"--complete", "--copy-from="}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "A:\\", "--copy-from", "B:\\"}, CommandAction::usage_error},
      // A directory to copy from is a full DOS path, as the screens take it.
      {{"--complete", "--copy-from", "a:\\gss\\..\\disk1"}, CommandAction::complete},
      {{"--complete", "--copy-from", "A:"}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "GSS"}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "\\GSS"}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "A:\\X*Y"}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "A:\\MY DISK"}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "1:\\"}, CommandAction::usage_error},
      {{"--uninstall", "--dry-run", "--backup", "--set", "boot_drive=D", "--quiet"},
       CommandAction::uninstall},
      {{"--uninstall", "--complete"}, CommandAction::usage_error},
      {{"--show-settings", "--settings", "a.set", "--set", "pen_count=2"},
       CommandAction::show_settings},
      {{"--show-settings", "--dry-run"}, CommandAction::usage_error},
      {{"--show-settings", "--complete"}, CommandAction::usage_error},
      {{"--show-settings", "--drive", "C=/tmp"}, CommandAction::usage_error},
      {{"--uninstall", "--monochrome"}, CommandAction::usage_error},
      {{"--uninstall", "--copy-from", "A:\\"}, CommandAction::uninstall},
      {{"--settings"}, CommandAction::usage_error},
      {{"--settings", "a", "--settings", "b"}, CommandAction::usage_error},
      {{"--partition", "C=2", "--drive", "C=/c.img"}, CommandAction::run},
      {{"--partition=c:=4", "--partition", "D=1"}, CommandAction::run},
      {{"--partition"}, CommandAction::usage_error},
      {{"--partition", "C"}, CommandAction::usage_error},
      {{"--partition", "C="}, CommandAction::usage_error},
      {{"--partition", "C=0"}, CommandAction::usage_error},
      {{"--partition", "C=5"}, CommandAction::usage_error},
      {{"--partition", "C=12"}, CommandAction::usage_error},
      {{"--partition", "C=x"}, CommandAction::usage_error},
      {{"--partition", "1=2"}, CommandAction::usage_error},
      {{"--partition", "CD=2"}, CommandAction::usage_error},
  };
  // The checks in this loop do not stop the test, so one run shows all the rows that fail.
  for (const auto& c : cases) {
    const CommandLine command_line = parse(c.arguments);
    // The rows have no names, so the joined arguments identify a failing one: {"--drive", "C"} is
    // shown as "--drive C ".
    std::string shown;
    for (const char* argument : c.arguments)
      shown += std::string(argument) + " ";
    EXPECT_EQ(command_line.action, c.action) << shown;
    // The action and the error text must agree in both directions: a refusal without a text would
    // leave the user with no reason, and a text beside an accepted action would mean a
    // half-reported error.
    EXPECT_EQ(command_line.action == CommandAction::usage_error, !command_line.error.empty());
  }
}

// "c" and "C:" name the same slot, index 2, so "~/two" replaces "/one". In "--drive=z=~" the first
// "=" ends the option's name and the next one ends the letter, and a "~" alone stands for the home
// folder itself.
TEST(CommandLine, DrivesTakeEitherCaseAndTheLastOneWins) {
  const CommandLine command_line = parse({"--drive", "c=/one", "--drive", "C:=~/two", "--drive=z=~",
                                          "--drive", "b=x~/y", "--drive", "d=~root/h"});
  ASSERT_EQ(command_line.action, CommandAction::run);
  // Another user's home, as a DOSBox configuration's mount line reads it.
  EXPECT_EQ(command_line.drives.paths['D' - 'A'], expand_home("~root/h", nullptr));
  // The check above compares with expand_home's own result, so it would also pass if nothing were
  // expanded; this one rules that out.
  EXPECT_NE(command_line.drives.paths['D' - 'A'], "~root/h");
  EXPECT_TRUE(command_line.drives.any);
  EXPECT_EQ(command_line.drives.paths['C' - 'A'], "/home/u/two");
  EXPECT_EQ(command_line.drives.paths['Z' - 'A'], "/home/u");
  // A tilde is expanded only at the start of a path; further in, it is an ordinary character of a
  // name.
  EXPECT_EQ(command_line.drives.paths['B' - 'A'], "x~/y");
  EXPECT_EQ(command_line.drives.paths[0], "");
  // `any` must stay false without a --drive, or a plain run would look as if it had been given
  // drives.
  EXPECT_FALSE(parse({}).drives.any);
}

// Mixes the two ways of giving a value, since both must add to the same list and neither may
// overtake the other.
TEST(CommandLine, CompleteKeepsItsValuesInOrder) {
  const CommandLine command_line =
      parse({"--complete", "--set", "port_name=COM1", "--set=baud_rate=9600", "--settings",
             "~/s.set", "--copy-from=a:\\gss", "--backup"});
  ASSERT_EQ(command_line.action, CommandAction::complete);
  EXPECT_EQ(command_line.assignments,
            (std::vector<std::string>{"port_name=COM1", "baud_rate=9600"}));
  // The settings file gets the same expansion of "~/" as the drives' folders.
  EXPECT_EQ(command_line.settings_file, "/home/u/s.set");
  // The directory stays in the case it was typed in; plan_scripted_install is what raises it to
  // upper case.
  EXPECT_EQ(command_line.copy_from, "a:\\gss");
  EXPECT_TRUE(command_line.backup);
  EXPECT_FALSE(command_line.dry_run);
}

// --dosbox-conf fills the same `setup` field as --setup and also settles the emulator, which
// --setup alone leaves open.
TEST(CommandLine, DosboxConfAndQuiet) {
  CommandLine command_line = parse({"--dosbox-conf", "~/.dosbox/d.conf", "--quiet"});
  ASSERT_EQ(command_line.action, CommandAction::run);
  EXPECT_EQ(command_line.setup, "/home/u/.dosbox/d.conf");
  EXPECT_EQ(command_line.emulator, "dosbox");  // --dosbox-conf is DOSBox 0.74's file
  EXPECT_TRUE(command_line.quiet);
  EXPECT_FALSE(command_line.drives.any);  // its drives are read later, under the --drive ones
  // A relative path is kept as typed, not joined to the home or the working directory. A --drive
  // may stand beside the configuration.
  command_line = parse({"--dosbox-conf=rel.conf", "--drive", "C=/c"});
  EXPECT_EQ(command_line.setup, "rel.conf");
  EXPECT_FALSE(command_line.quiet);
}

// A set-up may be a path or an emulator's name, with a machine after a colon as in "86box:AT", and
// is kept as text here. --emulator may come before or after the set-up's option, so its need for
// one can be judged only once all arguments are read. Its name is matched in either case and kept
// in lower case: "DOSBox-X" becomes "dosbox-x".
TEST(CommandLine, SetupAndEmulator) {
  // The third column has two uses: for an accepted row it is the exact emulator kept, for a
  // refused one a piece of the message, so the rest of the wording may change without breaking the
  // row.
  const struct {
    std::vector<const char*> arguments;
    const char* setup;     // null: a usage error
    const char* emulator;  // as kept, or the piece of the error
  } cases[] = {
      {{"--setup", "~/g/dosbox.conf"}, "/home/u/g/dosbox.conf", ""},
      {{"--setup=dosbox-staging"}, "dosbox-staging", ""},
      {{"--setup", "86box:AT"}, "86box:AT", ""},
      {{"--setup", "x.conf", "--emulator", "DOSBox-X"}, "x.conf", "dosbox-x"},
      {{"--emulator=pcem", "--setup", "m.cfg"}, "m.cfg", "pcem"},
      {{"--dosbox-conf", "d.conf", "--emulator", "dosbox"}, "d.conf", "dosbox"},
      {{"--setup", "a.conf", "--complete", "--edit-setup"}, "a.conf", ""},
      {{"--setup"}, nullptr, "--setup needs a FILE, DIR or EMULATOR"},
      {{"--setup", "a", "--setup", "b"}, nullptr, "given twice"},
      {{"--setup", "a", "--dosbox-conf", "b"}, nullptr, "given twice"},
      {{"--emulator", "pcem"}, nullptr, "--emulator needs --setup"},
      {{"--setup", "a", "--emulator", "qemu"}, nullptr, "--emulator needs one of dosbox"},
      {{"--setup", "a", "--emulator", "pcem", "--emulator", "86box"}, nullptr, "twice"},
      {{"--emulator", "dosbox-x", "--dosbox-conf", "a"}, nullptr, "not dosbox-x's"},
      {{"--list-setups", "--setup", "a"}, nullptr, "--list-setups takes no other options"},
  };
  for (const auto& c : cases) {
    // Names the row by its first argument only; several rows share "--setup", so the error text
    // streamed below helps to tell them apart.
    SCOPED_TRACE(c.arguments[0]);
    const CommandLine command_line = parse(c.arguments);
    // A refused row ends here, because its `setup` is null and must not reach the string
    // comparison below.
    if (c.setup == nullptr) {
      ASSERT_EQ(command_line.action, CommandAction::usage_error);
      EXPECT_NE(command_line.error.find(c.emulator), std::string::npos) << command_line.error;
      continue;
    }
    ASSERT_NE(command_line.action, CommandAction::usage_error) << command_line.error;
    EXPECT_EQ(command_line.setup, c.setup);
    EXPECT_EQ(command_line.emulator, c.emulator);
  }
  EXPECT_EQ(parse({"--list-setups"}).action, CommandAction::list_setups);
}

// Partitions use the same letter slots as the drives, so "c" and "C:" meet at index 2 and the 3
// replaces the 2. No --drive is needed at this stage.
TEST(CommandLine, PartitionsAreKeptByLetterAndTheLastOneWinsAndBadValuesAreNamed) {
  const CommandLine command_line =
      parse({"--partition", "c=2", "--partition=C:=3", "--partition", "a=1"});
  ASSERT_EQ(command_line.action, CommandAction::run);
  EXPECT_EQ(command_line.drives.partitions['C' - 'A'], 3);
  EXPECT_EQ(command_line.drives.partitions[0], 1);
  // Zero marks a letter without a --partition. It cannot be confused with a choice, as valid
  // entries run from 1 to 4.
  EXPECT_EQ(command_line.drives.partitions['D' - 'A'], 0);
  // An option without a value and a value of the wrong form get different messages; the second
  // quotes what was typed.
  EXPECT_EQ(parse({"--drive="}).error, "--drive needs LETTER=DIR");
  EXPECT_EQ(parse({"--drive", "C"}).error,
            "bad drive 'C': expected LETTER=DIR with a letter A to Z");
  EXPECT_EQ(parse({"--partition", "C=5"}).error,
            "bad partition 'C=5': expected LETTER=N with a letter A to Z and N from 1 to 4");
}

// A drive's path that exists must be a folder or an image the probe accepts, and a
// --partition must name a drive whose path is an image file.
TEST(CommandLine, ADrivesFileMustBeADiskImage) {
  TemporaryFolder folder = enter_temporary_folder();
  const std::string floppy = folder.path + "/floppy.img";
  const std::string hard_disk = folder.path + "/hdd.img";
  const std::string empty = folder.path + "/empty.img";
  std::string error;
  ASSERT_TRUE(make_floppy_image(floppy, &error)) << error;
  std::vector<uint64_t> offsets;
  // The first entry has type 83h, which is not FAT, and the second 06h, which is. The image is
  // thus accepted with no --partition or with C=2, and refused with C=1.
  ASSERT_TRUE(make_hard_disk_image(hard_disk, {{0x83, 2048}, {0x06, 8192}}, &offsets, &error))
      << error;
  // A file of no bytes exists and is a regular file, so it gets as far as the image probe and is
  // refused there.
  write_host_file_for_test(empty, "");
  // The table below keeps only pointers into these four strings, so they must be named variables
  // that outlive it; a temporary's c_str() would dangle.
  const std::string a = "A=" + floppy;
  const std::string c = "C=" + hard_disk;
  const std::string d = "D=" + folder.path;
  const std::string e = "E=" + empty;
  // Messages are compared whole. A missing path such as /no/such is accepted by itself but refused
  // once a --partition names it, since an entry can be chosen only in an image that is there.
  const struct {
    std::vector<const char*> arguments;
    std::string error;  // empty when the drives are accepted
  } cases[] = {
      {{"--drive", a.c_str(), "--drive", c.c_str(), "--drive", d.c_str(), "--drive", "F=/no/such"},
       ""},
      {{"--drive", c.c_str(), "--partition", "C=2"}, ""},
      {{"--drive", c.c_str(), "--partition", "C=1"},
       "drive C: '" + hard_disk +
           "' is a file, refused as a disk image: partition 1 is of type 83h (Linux), not FAT "
           "(01h, 04h, 06h, 0Bh, 0Ch or 0Eh)"},
      {{"--drive", a.c_str(), "--drive", e.c_str()},
       "drive E: '" + empty + "' is a file, refused as a disk image: the file is empty"},
      {{"--drive", "C=/dev/null"},
       "drive C: '/dev/null' is neither a folder nor a disk image file"},
      {{"--drive", d.c_str(), "--partition", "D=2"},
       "--partition D=2: drive D: '" + folder.path + "' is a folder, not a disk image file"},
      {{"--drive", "F=/no/such", "--partition", "F=1"},
       "--partition F=1: drive F: '/no/such' does not exist, not a disk image file"},
      {{"--drive", c.c_str(), "--partition", "G=1"}, "--partition G=1: drive G: is not given"},
      // The configuration may still give the drive.
      {{"--dosbox-conf", "d.conf", "--partition", "G=1"}, ""},
  };
  for (const auto& case_ : cases) {
    CommandLine command_line = parse(case_.arguments);
    // Each row must parse as a run first, so that an error seen below can only come from
    // check_drive_folders.
    ASSERT_EQ(command_line.action, CommandAction::run) << command_line.error;
    check_drive_folders(command_line);
    EXPECT_EQ(command_line.error, case_.error);
    EXPECT_EQ(command_line.action,
              case_.error.empty() ? CommandAction::run : CommandAction::usage_error);
  }
  leave_temporary_folder(folder);
}

// The help must end in a line feed because the loop checks only text before one; a last line
// without it would go unmeasured.
TEST(CommandLine, HelpFitsAnEightyColumnTerminalAndPointsAtTheManual) {
  const std::string help = help_text();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  size_t line_start = 0;
  int line_number = 1;
  // The clauses run in order: line_start moves past the feed before the next search uses it. For
  // "ab\ncd\n" the ends are 2 and 5, and the lines start at 0 and 3.
  for (size_t end = help.find('\n'); end != std::string::npos;
       line_start = end + 1, end = help.find('\n', line_start), ++line_number) {
    const std::string line = help.substr(line_start, end - line_start);
    EXPECT_LE(line.size(), 79u) << "line " << line_number << ": " << line;
    // A tab counts as one character in size() but can take up to eight columns, so it would defeat
    // the width check.
    EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << line_number;
  }
  EXPECT_NE(help.find("man razadaruz"), std::string::npos);
}

// The made-up version shows that the argument is printed and not a number built into the text.
TEST(CommandLine, VersionNamesTheVersionTheCopyrightAndTheLicence) {
  const std::string version = version_text("9.8.7");
  // Searching backwards from position 0 can match only at the start, so the program's name and
  // version must be the first line.
  EXPECT_EQ(version.rfind("razadaruz 9.8.7\n", 0), 0u) << version;
  EXPECT_NE(version.find("Copyright (c) 2026 The Razadaruz Developers\n"), std::string::npos);
  EXPECT_NE(version.find("License MIT"), std::string::npos);
}

}  // namespace
}  // namespace razadaruz
