/*
 * Keeps one list of file changes for the whole program, in recording order; the reference handed
 * out shows later records and clearing.
 */
#include "platform/host_changes.h"

namespace razadaruz {

namespace {

std::vector<FileChange>& changes() {
  static std::vector<FileChange> list;
  return list;
}

}  // namespace

void record_file_change(const FileChange& change) {
  changes().push_back(change);
}

const std::vector<FileChange>& recorded_file_changes() {
  return changes();
}

void clear_recorded_file_changes() {
  changes().clear();
}

}  // namespace razadaruz
