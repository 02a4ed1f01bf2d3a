#include "records/critical_error.h"

#include "terminal/video.h"

namespace razadaruz {

int16_t critical_error_code = -1;

namespace {

// Writes straight into the text screen at the cursor, keeping the attributes of the cells it
// covers, as the operating system's own string output does: the handler may touch nothing of
// the console's.
void write_raw(const char* text) {
  VideoMemory& video = video_memory();
  for (const char* c = text; *c != '\0'; ++c) {
    video_cell(video.cursor_column, video.cursor_row).character = static_cast<uint8_t>(*c);
    if (video.cursor_column < screen_columns) ++video.cursor_column;
  }
}

}  // namespace

CriticalErrorAction on_critical_error(uint8_t error_number, uint16_t device_status) {
  if ((device_status & device_status_not_a_disk) == 0) {
    critical_error_code = error_number;
    return CriticalErrorAction::ignore;
  }
  write_raw("device error");
  return CriticalErrorAction::fail;
}

}  // namespace razadaruz
