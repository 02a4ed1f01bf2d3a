// Whether a DOSBox [autoexec] section runs the AUTOEXEC.BAT of a drive: its drive changes,
// cd lines and calls followed as DOSBox's shell runs them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace razadaruz {

// Whether `lines`, run in order, run the AUTOEXEC.BAT in the root of `drive` ('A' to 'Z').
// `mounted_before(letter, index)` tells whether drive `letter` is there when line `index`
// runs.
bool autoexec_lines_run_batch(const std::vector<std::string>& lines,
                              const std::function<bool(char, size_t)>& mounted_before, char drive);

}  // namespace razadaruz
