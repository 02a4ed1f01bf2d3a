/*
 * Checks the plans that put driver and batch lines into [autoexec], and the advice on disk images
 * that DOSBox 0.74 cannot mount. The planning tests compare the edited bytes, the missing lines
 * and the mount line with expected ones. The image tests check the geometry arithmetic first, then
 * the advice for files of chosen sizes in a temporary folder.
 */
#include "setups/setup_edit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "setups/dosbox_conf.h"
#include "setups/dosbox_image_size.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// In CONFIG.SYS order, which the plan keeps. The second has a parameter: a DEVICE line already
// there is matched by path alone, ignoring case, while an added line carries the parameter too.
const std::vector<std::string> drivers = {"C:\\LQ50\\GSS\\EPSONLQC.SYS",
                                          "C:\\LQ50\\GSS\\GSSCGI.SYS /T"};
const std::string call = "call C:\\AUTOEXEC.BAT";
const std::string device = "DEVICE C:\\LQ50\\GSS\\EPSONLQC.SYS";
const std::string gsscgi = "DEVICE C:\\LQ50\\GSS\\GSSCGI.SYS /T";

// Parses as plan_setup_file_edit does, but gives the set-up itself, for setup_with_edit and the
// image advice. "my.conf" must equal the name the table test passes to the planner, since
// setup_with_edit renumbers only the lines and drives whose file is edit.file.
EmulatorSetup setup_of(const std::string& contents, Emulator emulator) {
  DosboxConf conf;
  conf.file = "my.conf";
  parse_dosbox_conf(contents, nullptr, "", &conf);
  EmulatorSetup setup;
  dosbox_conf_as_setup(conf, emulator, &setup);
  return setup;
}

TEST(SetupEdit, PutsTheLinesRightAfterTheMountOfTheBootDriveAndKeepsEveryOtherByte) {
  const struct {
    const char* name;
    Emulator emulator;
    std::string contents;
    std::string edited;  // "" for the contents unchanged
    std::vector<std::string> missing;
    // -1 also stands for a set-up that boots DOS: the plan returns before it looks for a mount, so
    // the `mount c` of the boot case gives no number.
    int mount_line;
  } cases[] = {
      {"DOSBox 0.74, LF",
       Emulator::dosbox,
       "[sdl]\nfullscreen=false\n\n[autoexec]\n# Lines here run at start.\nmount c ~/c\nc:\n",
       "[sdl]\nfullscreen=false\n\n[autoexec]\n# Lines here run at start.\nmount c ~/c\n" + call +
           "\nc:\n",
       {call},
       6},
      {"dosbox-staging, CR LF, indented mount in odd case and quotes",
       Emulator::dosbox_staging,
       "[autoexec]\r\n  MOUNT C: \"/my dos/c\" -t DIR\r\nexit\r\n",
       "[autoexec]\r\n  MOUNT C: \"/my dos/c\" -t DIR\r\n  " + call + "\r\nexit\r\n",
       {call},
       2},
      {"the mount is the last line and has no line end: the file's own is used",
       Emulator::dosbox,
       "[autoexec]\r\n@Mount.com c /c",
       "[autoexec]\r\n@Mount.com c /c\r\n" + call + "\r\n",
       {call},
       2},
      {"already called, in either form",
       Emulator::dosbox,
       "[autoexec]\nmount c /c\nc:\nautoexec\ncall c:\\autoexec.bat\n",
       "",
       {},
       2},
      {"a call before the mount runs nothing",
       Emulator::dosbox,
       "[autoexec]\ncall C:\\AUTOEXEC.BAT\nmount c /c\n",
       "[autoexec]\ncall C:\\AUTOEXEC.BAT\nmount c /c\n" + call + "\n",
       {call},
       3},
      {"the first mount of a letter is the one DOS sees",
       Emulator::dosbox,
       "[autoexec]\nmount c /c\nmount c /other\n",
       "[autoexec]\nmount c /c\n" + call + "\nmount c /other\n",
       {call},
       2},
      {"an overlay on the drive: after the overlay",
       Emulator::dosbox_staging,
       "[autoexec]\nmount c /base\nmount d /d\nmount c /ovl -t overlay\n",
       "[autoexec]\nmount c /base\nmount d /d\nmount c /ovl -t overlay\n" + call + "\n",
       {call},
       4},
      {"no mount of the boot drive: no place for the line",
       Emulator::dosbox,
       "[autoexec]\nmount d /d\n",
       "",
       {call},
       -1},
      {"DOSBox-X: the drivers in CONFIG.SYS's order, then the call; [config] device= counts "
       "for nothing",
       Emulator::dosbox_x,
       "[config]\ndevice=C:\\LQ50\\GSS\\EPSONLQC.SYS\n[autoexec]\nmount c /c\nc:\n",
       "[config]\ndevice=C:\\LQ50\\GSS\\EPSONLQC.SYS\n[autoexec]\nmount c /c\n" + device + "\n" +
           gsscgi + "\n" + call + "\nc:\n",
       {device, gsscgi, call},
       4},
      {"DOSBox-X with one driver there: the other before it, the call after it",
       Emulator::dosbox_x,
       "[autoexec]\nmount c /c\ndevice c:\\lq50\\gss\\gsscgi.sys /t\nc:\n",
       "[autoexec]\nmount c /c\n" + device + "\ndevice c:\\lq50\\gss\\gsscgi.sys /t\n" + call +
           "\nc:\n",
       {device, call},
       2},
      {"DOSBox-X with everything there",
       Emulator::dosbox_x,
       "[autoexec]\nmount c /c\n" + device + "\n" + gsscgi + "\n" + call + "\n",
       "",
       {},
       2},
      {"DOSBox booting a real DOS needs nothing",
       Emulator::dosbox,
       "[autoexec]\nimgmount 2 /pc/hdd.img -t hdd\nmount c /c\nboot -l c\n",
       "",
       {},
       -1},
      {"86Box needs nothing", Emulator::box86, "[Hard disks]\nhdd_01_fn = hdd.img\n", "", {}, -1},
      {"PCem needs nothing", Emulator::pcem, "hdc_fn = /pc/hdd.img\n", "", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SetupFileEdit planned =
        plan_setup_file_edit(c.contents, "my.conf", c.emulator, 'c', drivers);
    EXPECT_EQ(planned.edited, c.edited.empty() ? c.contents : c.edited);
    EXPECT_EQ(planned.edit.missing, c.missing);
    EXPECT_EQ(planned.edit.mount_line, c.mount_line);
    // The edited file asks for nothing more, so a second run changes nothing; and the set-up
    // as the edit leaves it, without reading the file again, agrees.
    if (planned.edited != c.contents) {
      // Cases whose text stays the same skip these checks: with no mount of C: the plan still
      // lists the call as missing.
      const SetupFileEdit again =
          plan_setup_file_edit(planned.edited, "my.conf", c.emulator, 'C', drivers);
      EXPECT_EQ(again.edited, planned.edited);
      EXPECT_TRUE(again.edit.missing.empty());
      const SetupEdit after = plan_setup_edit(
          setup_with_edit(setup_of(c.contents, c.emulator), planned.edit), 'C', drivers);
      EXPECT_TRUE(after.missing.empty());
      EXPECT_EQ(after.mount_line, again.edit.mount_line);
    }
  }
}

TEST(SetupEdit, ADriveThereBeforeAutoexecRunsGetsTheLinesFirstInTheSection) {
  EmulatorSetup setup;
  setup.emulator = Emulator::dosbox_staging;
  setup.files = {"/x/primary.conf", "/x/dosbox.conf"};
  setup.drives = {{'C', SetupDriveKind::folder, "/x/drives/c", "", false, "/x/dosbox.conf", 0, -1,
                   "automount"}};
  setup.autoexec = {{"exit", "/x/dosbox.conf", 4}};
  const SetupEdit edit = plan_setup_edit(setup, 'C', drivers);
  EXPECT_EQ(edit.file, "/x/dosbox.conf");
  EXPECT_EQ(edit.mount_line, 0);
  EXPECT_EQ(edit.missing, std::vector<std::string>{call});
  // The header is found whatever its case, and the call takes that header's CR LF, with no indent.
  EXPECT_EQ(edited_setup("[sdl]\r\n[AutoExec]\r\n# x\r\nexit\r\n", edit),
            "[sdl]\r\n[AutoExec]\r\n" + call + "\r\n# x\r\nexit\r\n");
  // Without a header, one is appended. The unfinished last line first gets a line end, of the kind
  // at the file's first line feed.
  EXPECT_EQ(edited_setup("[sdl]\noutput=surface", edit),
            "[sdl]\noutput=surface\n[autoexec]\n" + call + "\n");
  EXPECT_TRUE(plan_setup_edit(setup_with_edit(setup, edit), 'C', drivers).missing.empty());
}

TEST(SetupEdit, TellsWhatMakesTheLinesTakeEffect) {
  const auto advice = [](Emulator emulator, const std::string& contents) {
    std::string text;
    for (const std::string& sentence :
         plan_setup_file_edit(contents, "/h/my.conf", emulator, 'C', drivers).edit.advice)
      text += sentence + "\n";
    return text;
  };
  const std::string no_drivers =
      "reads no CONFIG.SYS and loads no DOS device driver unless a real DOS is booted in it "
      "from a disk image (its boot command): the DEVICE lines of C:\\CONFIG.SYS take effect "
      "only there.\n";
  EXPECT_EQ(advice(Emulator::dosbox, "[autoexec]\nmount c /c\n"),
            "DOSBox 0.74 runs C:\\AUTOEXEC.BAT only when its [autoexec] section calls it: add "
            "this line to [autoexec] in /h/my.conf, right after the mount of C: on line 2 "
            "(--edit-setup adds it):\n"
            "    call C:\\AUTOEXEC.BAT\nDOSBox 0.74 " +
                no_drivers);
  // With the call already there, the sentence asking for it goes away; the one on CONFIG.SYS
  // stays, as it does not depend on what is missing.
  EXPECT_EQ(advice(Emulator::dosbox_staging, "[autoexec]\nmount c /c\n" + call + "\n"),
            "dosbox-staging " + no_drivers);
  // With mount_line -1 there is no place to insert at, so the text leaves out the offer of
  // --edit-setup.
  EXPECT_EQ(advice(Emulator::dosbox_x, "[autoexec]\nmount d /d\n"),
            "DOSBox-X loads the drivers of C:\\CONFIG.SYS and runs C:\\AUTOEXEC.BAT only from its "
            "[autoexec] section (its [config] device= lines run before [autoexec] mounts C:): "
            "add these lines to [autoexec] in /h/my.conf, after a line that mounts C: (it has "
            "none yet):\n    " +
                device + "\n    " + gsscgi + "\n    " + call + "\n");
  EXPECT_EQ(advice(Emulator::dosbox_x,
                   "[autoexec]\nmount c /c\n" + device + "\n" + gsscgi + "\n" + call + "\n"),
            "");
  // Empty contents are enough: an emulator outside the DOSBox family is taken to boot DOS whatever
  // the text holds.
  EXPECT_EQ(advice(Emulator::pcem, ""),
            "PCem boots DOS from a disk image, and DOS reads C:\\CONFIG.SYS and C:\\AUTOEXEC.BAT "
            "itself: nothing in /h/my.conf needs to change for the drivers to load.\n");
}

// The sizes as Debian's DOSBox 0.74-3 took them, measured with imgmount on images of each.
TEST(DosboxImageSize, WholeCylindersMountAsTheyStandOthersNeedSizeUnderTwoToThe32Sectors) {
  // A cylinder is 16 heads of 63 sectors, so 1008 sectors: 20160 / 1008 is exactly 20, while 22048
  // / 1008 is about 21.87 and rounds up to 22. The last case is whole cylinders too, yet nothing
  // fits it because it passes 2^32 sectors. The counts are 64-bit before the multiplication by
  // 512, which would overflow 32 bits.
  const struct {
    uint64_t bytes;
    DosboxImageFit fit;
    uint64_t cylinders;
  } cases[] = {
      {uint64_t{20160} * 512, DosboxImageFit::as_it_stands, 20},
      {uint64_t{21168} * 512 + 256, DosboxImageFit::as_it_stands,
       21},  // a part sector counts for nothing
      {uint64_t{22048} * 512, DosboxImageFit::with_size, 22},
      {uint64_t{4294967040} * 512, DosboxImageFit::as_it_stands, 4260880},
      {uint64_t{4294967295} * 512, DosboxImageFit::with_size, 4260881},
      {uint64_t{4294967296} * 512, DosboxImageFit::none, 4260881},
      {uint64_t{4294968048} * 512, DosboxImageFit::none, 4260881},
  };
  for (const auto& c : cases) {
    const DosboxImageGeometry geometry = dosbox074_image_geometry(c.bytes);
    EXPECT_EQ(geometry.fit, c.fit) << c.bytes;
    EXPECT_EQ(geometry.cylinders, c.cylinders) << c.bytes;
  }
}

TEST(DosboxImageSize, TheImgmountLineWithTheSizeThatFits) {
  TemporaryFolder folder = enter_temporary_folder();
  // truncate sets a length without writing data, which makes a 2 TiB image practical, but the file
  // must exist; hence the empty write before each call. ASSERT_EQ returns from the lambda alone,
  // which must therefore return void.
  const auto sized = [](const char* name, uint64_t bytes) {
    ASSERT_EQ(truncate(name, static_cast<off_t>(bytes)), 0) << name;
  };
  write_host_file_for_test("odd.img", "");
  sized("odd.img", uint64_t{22048} * 512);
  write_host_file_for_test("whole.img", "");
  sized("whole.img", uint64_t{20160} * 512);
  write_host_file_for_test("huge.img", "");
  sized("huge.img", uint64_t{4294967296} * 512);
  const EmulatorSetup setup = setup_of(
      "[autoexec]\nimgmount c odd.img -t hdd\nimgmount d whole.img\nimgmount 2 huge.img\n"
      "imgmount e odd.img -size 512,63,16,22\nimgmount a odd.img -t floppy\n"
      "imgmount f missing.img\n",
      Emulator::dosbox);
  const std::vector<std::string> advice = dosbox074_image_advice(setup, nullptr, folder.path);
  ASSERT_EQ(advice.size(), 2u);
  // The suggested line is the old one with the size appended: bytes per sector, sectors, heads,
  // then the 22 cylinders, the last partly filled.
  EXPECT_EQ(advice[0], "my.conf:2: DOSBox 0.74 cannot mount the disk image " + folder.path +
                           "/odd.img as it stands: its 22048 sectors are not a whole number of "
                           "16-head, 63-sector cylinders. This line gives it the geometry that "
                           "holds it:\n    imgmount c odd.img -t hdd -size 512,63,16,22");
  EXPECT_EQ(advice[1], "my.conf:4: DOSBox 0.74 cannot mount the disk image " + folder.path +
                           "/huge.img (4294967296 sectors): no -size fits it, as DOSBox 0.74 "
                           "mounts no image of 4294967296 sectors (2 TiB) or more.");
  leave_temporary_folder(folder);
}

}  // namespace
}  // namespace razadaruz
