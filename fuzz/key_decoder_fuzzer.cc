// Any bytes from the terminal through the key decoder: every decode uses up what it says it
// does, a key is a DOS key, and the keys do not depend on how the bytes arrive (all at once or
// one at a time).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "terminal/key_decoder.h"

namespace razadaruz {
namespace {

std::string described(const DecodeResult& result) {
  const char* status = result.status == DecodeStatus::key       ? "key"
                       : result.status == DecodeStatus::ignored ? "ignored"
                                                                : "need_more";
  return std::string(status) + " code " + std::to_string(result.key.code) + " scan " +
         std::to_string(result.key.scan) + " consumed " + std::to_string(result.consumed);
}

std::string bytes_text(const uint8_t* bytes, size_t count) {
  return escaped(std::string(reinterpret_cast<const char*>(bytes), count));
}

bool same(const DecodeResult& a, const DecodeResult& b) {
  return a.status == b.status && a.key.code == b.key.code && a.key.scan == b.key.scan &&
         a.consumed == b.consumed;
}

// Reports the check `what` as failed for the decode of `bytes` that gave `result`.
[[noreturn]] void decode_failure(const char* what, const uint8_t* bytes, size_t count,
                                 bool more_may_follow, const DecodeResult& result) {
  fuzz_failure(what, "bytes " + bytes_text(bytes, count) + ", more_may_follow " +
                         (more_may_follow ? "true" : "false") + ": " + described(result));
}

// Decodes the front of `bytes` and checks what one decode promises.
DecodeResult decode_checked(const uint8_t* bytes, size_t count, bool more_may_follow) {
  const DecodeResult result = decode_terminal_key(bytes, count, more_may_follow);
  if (result.status == DecodeStatus::need_more) {
    if (!more_may_follow) {
      decode_failure("need_more though no more bytes may follow", bytes, count, more_may_follow,
                     result);
    }
    if (result.consumed != 0) {
      decode_failure("need_more used up bytes", bytes, count, more_may_follow, result);
    }
  } else if (result.consumed < 1 || result.consumed > count) {
    decode_failure("a decode used up none of the bytes, or more than there were", bytes, count,
                   more_may_follow, result);
  }
  if (result.status == DecodeStatus::key && result.key.code == 0 && result.key.scan == 0) {
    decode_failure("a key that is no DOS key (code 0, scan 0)", bytes, count, more_may_follow,
                   result);
  }
  return result;
}

// The decodes of `bytes` when they are all there at once and no more follow. At each step a
// decode that may wait for more and does not must decide as the final one does.
std::vector<DecodeResult> decode_at_once(const uint8_t* bytes, size_t size) {
  std::vector<DecodeResult> results;
  for (size_t position = 0; position < size;) {
    const DecodeResult final_result = decode_checked(bytes + position, size - position, false);
    const DecodeResult waiting = decode_checked(bytes + position, size - position, true);
    if (waiting.status != DecodeStatus::need_more && !same(waiting, final_result)) {
      fuzz_failure("the decode depends on whether more bytes may follow",
                   "bytes " + bytes_text(bytes + position, size - position) + ": more may follow " +
                       described(waiting) + ", none may " + described(final_result));
    }
    results.push_back(final_result);
    position += final_result.consumed;
  }
  return results;
}

// The decodes of `bytes` as a terminal delivers them one at a time: decoded whenever the
// pending bytes allow, what is left decoded as final at the end.
std::vector<DecodeResult> decode_one_at_a_time(const uint8_t* bytes, size_t size) {
  std::vector<DecodeResult> results;
  std::vector<uint8_t> pending;
  for (size_t i = 0; i < size; ++i) {
    pending.push_back(bytes[i]);
    while (!pending.empty()) {
      const DecodeResult result = decode_checked(pending.data(), pending.size(), true);
      if (result.status == DecodeStatus::need_more) break;
      results.push_back(result);
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(result.consumed));
    }
  }
  while (!pending.empty()) {
    const DecodeResult result = decode_checked(pending.data(), pending.size(), false);
    results.push_back(result);
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(result.consumed));
  }
  return results;
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const std::vector<DecodeResult> at_once = decode_at_once(data, size);
  const std::vector<DecodeResult> one_by_one = decode_one_at_a_time(data, size);
  for (size_t i = 0; i < at_once.size() || i < one_by_one.size(); ++i) {
    if (i >= at_once.size() || i >= one_by_one.size() || !same(at_once[i], one_by_one[i])) {
      fuzz_failure("the decodes differ between all bytes at once and one byte at a time",
                   "bytes " + bytes_text(data, size) + ", decode " + std::to_string(i) +
                       ": at once " +
                       (i < at_once.size() ? described(at_once[i]) : std::string("none")) +
                       ", one at a time " +
                       (i < one_by_one.size() ? described(one_by_one[i]) : std::string("none")));
    }
  }
  return 0;
}
