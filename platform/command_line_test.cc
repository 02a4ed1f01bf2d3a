/*
 * Checks how arguments become a CommandLine: the action chosen, the values kept and the errors
 * reported. Parsing goes through a small helper with a fixed home folder, so that results with "~"
 * are the same for every user. The check of drive folders is a second step on the parsed result,
 * and its test uses real paths under /tmp. The last tests look at the help and version texts.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace razadaruz {
namespace {

// The list holds the arguments alone, without a program name in front. It keeps only pointers, so
// the strings must outlive the call.
CommandLine parse(std::vector<const char*> arguments) {
  return parse_command_line(static_cast<int>(arguments.size()), arguments.data(), "/home/u");
}

TEST(CommandLine, ActionsAndErrors) {
  // The rows fix several rules. No arguments at all means run. Two actions together are refused,
  // and so is anything after "--", even a second "--". --drive and --set may be repeated, while
  // --dosbox-conf, --settings and --copy-from may not. --set, --backup, --dry-run and --copy-from
  // need --complete. --quiet goes with --complete but not with --help or --list-devices.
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
      {{"--complete", "--set"}, CommandAction::usage_error},
      {{"--complete", "--set", "pen_count"}, CommandAction::usage_error},
      {{"--complete", "--copy-from="}, CommandAction::usage_error},
      {{"--complete", "--copy-from", "A:\\", "--copy-from", "B:\\"}, CommandAction::usage_error},
      {{"--settings"}, CommandAction::usage_error},
      {{"--settings", "a", "--settings", "b"}, CommandAction::usage_error},
  };
  for (const auto& c : cases) {
    const CommandLine command_line = parse(c.arguments);
    // Joins the arguments of the row, so that a failure tells which one it was.
    std::string shown;
    for (const char* argument : c.arguments)
      shown += std::string(argument) + " ";
    EXPECT_EQ(command_line.action, c.action) << shown;
    // Compared both ways: a usage error must carry a message, and any other action must carry
    // none.
    EXPECT_EQ(command_line.action == CommandAction::usage_error, !command_line.error.empty());
  }
}

TEST(CommandLine, DrivesTakeEitherCaseAndTheLastOneWins) {
  // Drive C is given twice, in different case and once with a colon, so the second folder must
  // replace the first. "~" stands for the home folder only at the start: "~/two" becomes
  // "/home/u/two", while "x~/y" stays as written.
  const CommandLine command_line =
      parse({"--drive", "c=/one", "--drive", "C:=~/two", "--drive=z=~", "--drive", "b=x~/y"});
  ASSERT_EQ(command_line.action, CommandAction::run);
  EXPECT_TRUE(command_line.any_drive);
  EXPECT_EQ(command_line.drive_folders['C' - 'A'], "/home/u/two");
  EXPECT_EQ(command_line.drive_folders['Z' - 'A'], "/home/u");
  EXPECT_EQ(command_line.drive_folders['B' - 'A'], "x~/y");
  // A drive that was not named keeps an empty folder, which map_drive takes as nothing mapped.
  EXPECT_EQ(command_line.drive_folders[0], "");
  // With this false, set_up_drives uses the folders below "dos" in the working directory instead.
  EXPECT_FALSE(parse({}).any_drive);
}

TEST(CommandLine, CompleteKeepsItsValuesInOrder) {
  const CommandLine command_line =
      parse({"--complete", "--set", "port_name=COM1", "--set=baud_rate=9600", "--settings",
             "~/s.set", "--copy-from=a:\\gss", "--backup"});
  ASSERT_EQ(command_line.action, CommandAction::complete);
  // Both ways of writing --set add to the same list, in the order given.
  EXPECT_EQ(command_line.assignments,
            (std::vector<std::string>{"port_name=COM1", "baud_rate=9600"}));
  // The settings file is a host path and has its "~" replaced; the DOS path of --copy-from keeps
  // its lower case as typed.
  EXPECT_EQ(command_line.settings_file, "/home/u/s.set");
  EXPECT_EQ(command_line.copy_from, "a:\\gss");
  EXPECT_TRUE(command_line.backup);
  EXPECT_FALSE(command_line.dry_run);
}

TEST(CommandLine, DosboxConfAndQuiet) {
  CommandLine command_line = parse({"--dosbox-conf", "~/.dosbox/d.conf", "--quiet"});
  ASSERT_EQ(command_line.action, CommandAction::run);
  EXPECT_EQ(command_line.dosbox_conf, "/home/u/.dosbox/d.conf");
  EXPECT_TRUE(command_line.quiet);
  EXPECT_FALSE(command_line.any_drive);  // its drives are read later, under the --drive ones
  command_line = parse({"--dosbox-conf=rel.conf", "--drive", "C=/c"});
  // A relative name is kept as it is, not joined to the home folder.
  EXPECT_EQ(command_line.dosbox_conf, "rel.conf");
  EXPECT_FALSE(command_line.quiet);
}

TEST(CommandLine, AFolderThatIsAFileIsAUsageError) {
  // An array rather than a pointer to a literal, because mkstemp writes the name it chose over the
  // X's.
  char file_name[] = "/tmp/razadaruz_cl_XXXXXX";
  const int fd = mkstemp(file_name);
  ASSERT_GE(fd, 0);
  close(fd);
  // Held in a variable of its own, since the argument list only points to its characters.
  const std::string as_file = std::string("C=") + file_name;
  CommandLine command_line = parse({"--drive", as_file.c_str(), "--drive", "D=/no/such/dir"});
  // The outcome is written into the command line itself, so the action and the error are read
  // after this call.
  check_drive_folders(command_line);
  EXPECT_EQ(command_line.action, CommandAction::usage_error);
  EXPECT_NE(command_line.error.find("not a folder"), std::string::npos);
  // The checks above are EXPECTs, which go on after a failure, so the file is removed either way.
  std::remove(file_name);

  command_line = parse({"--drive", "D=/no/such/dir", "--drive", "E=/tmp"});
  check_drive_folders(command_line);
  EXPECT_EQ(command_line.action, CommandAction::run);  // a missing folder is an empty drive
}

TEST(CommandLine, HelpFitsAnEightyColumnTerminalAndPointsAtTheManual) {
  const std::string help = help_text();
  // Ends the test here when the text is empty, since back() needs at least one character.
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  size_t line_start = 0;
  int line_number = 1;
  // Each round takes the text up to the next line feed. The check above that the help ends in one
  // means no last line is missed.
  for (size_t end = help.find('\n'); end != std::string::npos;
       line_start = end + 1, end = help.find('\n', line_start), ++line_number) {
    const std::string line = help.substr(line_start, end - line_start);
    // 79 leaves the last of the eighty columns free.
    EXPECT_LE(line.size(), 79u) << "line " << line_number << ": " << line;
    // A tab counts as one byte but can fill up to eight columns, so the length check only holds
    // without tabs.
    EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << line_number;
  }
  EXPECT_NE(help.find("man razadaruz"), std::string::npos);
}

TEST(CommandLine, VersionNamesTheVersionTheCopyrightAndTheLicence) {
  const std::string version = version_text("9.8.7");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with that line.
  EXPECT_EQ(version.rfind("razadaruz 9.8.7\n", 0), 0u) << version;
  EXPECT_NE(version.find("Copyright (c) 2026 The Razadaruz Developers\n"), std::string::npos);
  EXPECT_NE(version.find("License MIT"), std::string::npos);
}

}  // namespace
}  // namespace razadaruz
