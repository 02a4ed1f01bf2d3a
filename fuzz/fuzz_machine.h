// The machine the installer runs on under the fuzzers: key presses from the fuzzer's input,
// then a closing cycle that leaves every screen; pauses and beeps cost nothing. A run that
// asks for more keys than its budget is caught in a screen it cannot leave: the machine
// aborts, naming the status line.
//
// Input bytes become keys thus: 00h is skipped (it is no key on its own), F0h to FFh are the
// extended keys of fuzz_extended_scans, every other byte is the key of that byte. Once the
// input is used up, F1 and Y follow in turn: F1 cancels an editor or a question and answers
// no, and at the main menu asks whether to exit, which Y confirms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace razadaruz {

// The scan codes of the extended keys that input bytes F0h to FFh stand for: F1, F7, Home,
// End, Ins, Del, Ctrl+End, Up, Down, Left, Right, PgUp, PgDn, F2, F10, Shift+Tab.
inline constexpr uint8_t fuzz_extended_scans[16] = {0x3B, 0x41, 0x47, 0x4F, 0x52, 0x53, 0x75, 0x48,
                                                    0x50, 0x4B, 0x4D, 0x49, 0x51, 0x3C, 0x44, 0x0F};

// Starts a run: keys from `input` (which must outlive the run), at most `key_budget` key
// presses in all, and `start_attribute` as the attribute in force when the program started.
void start_fuzz_machine(const uint8_t* input, size_t size, size_t key_budget,
                        uint8_t start_attribute);

}  // namespace razadaruz
