#include "drives/image_fsck.h"

#include <gtest/gtest.h>

#include <string>

namespace razadaruz {
namespace {

// What fsck.fat -n prints, as dosfstools 4.2 prints it, and the words it becomes.
TEST(FsckFindings, AreFaultsInWordsAndLeaveOutWhatCannotHarmAWrite) {
  const std::string frame = "fsck.fat 4.2 (2021-01-31)\n";
  const std::string end = "\nLeaving filesystem unchanged.\n/dev/fd/3: 3 files, 8/2847 clusters\n";
  struct Case {
    const char* output;
    const char* words;
  };
  const Case cases[] = {
      {"", ""},
      {"Dirty bit is set. Fs was not properly unmounted and some data may be corrupt.\n"
       " Automatically removing dirty bit.\n",
       ""},
      {"Label in boot sector is 'OTHER', but there is no volume label in root directory.\n"
       "  Auto-removing label from boot sector.\n"
       "Free cluster summary wrong (12345 vs. really 129929)\n  Auto-correcting.\n"
       "There are differences between boot sector and its backup.\n"
       "This is mostly harmless. Differences: (offset:original/backup)\n  71:41/4e\n"
       "  Not automatically fixing this.\nReclaimed 4 unused clusters (2048 bytes).\n",
       ""},
      {"FATs differ but appear to be intact.\n  Using first FAT.\n", "its FATs differ"},
      {"/CONFIG.SYS  and\n/AUTOEXEC.BAT\n  share clusters.\n  Truncating second to 0 bytes.\n",
       "cross-linked clusters: \\CONFIG.SYS and \\AUTOEXEC.BAT share clusters"},
      {"/LQ50/CGI.CFG\n  Contains a free cluster (3). Assuming EOF.\n/LQ50/CGI.CFG\n"
       "  File size is 3000 bytes, cluster chain length is 512 bytes.\n"
       "  Truncating file to 512 bytes.\n",
       "a cluster in use by \\LQ50\\CGI.CFG is marked free; the size of \\LQ50\\CGI.CFG does not "
       "match its cluster chain"},
      {"/CONFIG.SYS\n  Circular cluster chain. Truncating to 3 clusters.\n",
       "the cluster chain of \\CONFIG.SYS is broken (\"Circular cluster chain. Truncating to 3 "
       "clusters.\")"},
      {"/\xe5\x1b]0;x\a.BAT\n  Bad short file name (x).\n",
       "the directory entry of \\\\xE5\\x1B]0;x\\x07.BAT is broken (\"Bad short file name (x).\")"},
      {"Root directory has zero size.\n", "its root directory has room for no entries"},
      {"Something new\x1b[2J\n", "fsck.fat found \"Something new\\x1B[2J\""},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(fsck_findings(frame + each.output + end, 1), each.words) << each.output;
  }
  // A status beyond "errors found" with nothing said is no sound file system.
  EXPECT_EQ(fsck_findings(frame, 8), "fsck.fat could not check it (status 8)");
  EXPECT_EQ(fsck_findings(frame + end, 0), "");
}

}  // namespace
}  // namespace razadaruz
