#include "dostext/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

namespace razadaruz {

namespace {

// Lines of context around each change, and the most differences the search for the fewest
// changes goes through before the lines found once in each text are paired first.
constexpr size_t context_lines = 3;
constexpr int difference_bound = 1000;

enum class Step { keep, remove, add };

using Lines = std::vector<std::string_view>;

// The steps that turn `old_ids[0..old_size)` into `new_ids[0..new_size)` with the fewest
// removed and added lines, by the greedy search along diagonals: round d finds, for each
// diagonal, the furthest point reached with d differences. Each round's frontier is kept
// so that the path can be followed back. Gives false when more than difference_bound
// differences would be needed.
bool fewest_steps(const std::vector<int>& old_ids, const std::vector<int>& new_ids,
                  std::vector<Step>* steps) {
  const int old_size = static_cast<int>(old_ids.size());
  const int new_size = static_cast<int>(new_ids.size());
  const int bound = std::min(difference_bound, old_size + new_size);
  const int offset = bound + 1;
  std::vector<int> frontier(2 * static_cast<size_t>(bound) + 3, 0);
  std::vector<std::vector<int>> rounds;  // the frontier before each round, diagonals -d-1..d+1
  int found = -1;
  for (int d = 0; d <= bound && found < 0; ++d) {
    rounds.emplace_back(frontier.begin() + (offset - d - 1), frontier.begin() + (offset + d + 2));
    for (int k = -d; k <= d; k += 2) {
      int x = k == -d || (k != d && frontier[offset + k - 1] < frontier[offset + k + 1])
                  ? frontier[offset + k + 1]
                  : frontier[offset + k - 1] + 1;
      int y = x - k;
      while (x < old_size && y < new_size && old_ids[x] == new_ids[y]) {
        ++x;
        ++y;
      }
      frontier[offset + k] = x;
      if (x >= old_size && y >= new_size) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;

  std::vector<Step> backwards;
  int x = old_size;
  int y = new_size;
  for (int d = found; d > 0; --d) {
    const std::vector<int>& before = rounds[d];
    auto at = [&](int k) { return before[static_cast<size_t>(k + d) + 1]; };
    const int k = x - y;
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const int previous_k = down ? k + 1 : k - 1;
    const int previous_x = at(previous_k);
    const int previous_y = previous_x - previous_k;
    const int start_x = down ? previous_x : previous_x + 1;
    while (x > start_x) {
      backwards.push_back(Step::keep);
      --x;
      --y;
    }
    backwards.push_back(down ? Step::add : Step::remove);
    x = previous_x;
    y = previous_y;
  }
  for (; x > 0; --x)
    backwards.push_back(Step::keep);
  steps->insert(steps->end(), backwards.rbegin(), backwards.rend());
  return true;
}

// The steps for parts too different for fewest_steps: the lines that stand once in each
// part are paired where they keep their order (the longest such run of pairs), and the
// stretches between them are searched on their own, each shown replaced whole when it is
// too different as well.
void steps_by_unique_lines(const std::vector<int>& old_ids, const std::vector<int>& new_ids,
                           std::vector<Step>* steps) {
  std::unordered_map<int, int> old_count;
  std::unordered_map<int, int> new_count;
  std::unordered_map<int, size_t> new_place;
  for (const int id : old_ids)
    ++old_count[id];
  for (size_t j = 0; j < new_ids.size(); ++j) {
    ++new_count[new_ids[j]];
    new_place[new_ids[j]] = j;
  }
  // Lines once in each part, in the old order, with their places in the new part.
  std::vector<std::pair<size_t, size_t>> candidates;
  for (size_t i = 0; i < old_ids.size(); ++i) {
    if (old_count[old_ids[i]] == 1 && new_count[old_ids[i]] == 1) {
      candidates.emplace_back(i, new_place[old_ids[i]]);
    }
  }
  // The longest run of candidates whose new places rise: `tails[l]` is the candidate ending
  // the best run of length l + 1 found so far, `before` links each to the one before it.
  std::vector<size_t> tails;
  std::vector<size_t> before(candidates.size());
  for (size_t c = 0; c < candidates.size(); ++c) {
    const auto place = std::lower_bound(
        tails.begin(), tails.end(), candidates[c].second,
        [&](size_t tail, size_t value) { return candidates[tail].second < value; });
    before[c] = place == tails.begin() ? static_cast<size_t>(-1) : *(place - 1);
    if (place == tails.end()) {
      tails.push_back(c);
    } else {
      *place = c;
    }
  }
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t c = tails.empty() ? static_cast<size_t>(-1) : tails.back();
       c != static_cast<size_t>(-1); c = before[c])
    pairs.push_back(candidates[c]);
  std::reverse(pairs.begin(), pairs.end());
  pairs.emplace_back(old_ids.size(), new_ids.size());  // the end closes the last stretch

  size_t x = 0;
  size_t y = 0;
  for (const auto& [old_end, new_end] : pairs) {
    const std::vector<int> old_part(old_ids.begin() + static_cast<std::ptrdiff_t>(x),
                                    old_ids.begin() + static_cast<std::ptrdiff_t>(old_end));
    const std::vector<int> new_part(new_ids.begin() + static_cast<std::ptrdiff_t>(y),
                                    new_ids.begin() + static_cast<std::ptrdiff_t>(new_end));
    if (!fewest_steps(old_part, new_part, steps)) {
      steps->insert(steps->end(), old_part.size(), Step::remove);
      steps->insert(steps->end(), new_part.size(), Step::add);
    }
    if (old_end < old_ids.size()) steps->push_back(Step::keep);
    x = old_end + 1;
    y = new_end + 1;
  }
}

// Moves each group of changed lines of one file (`changed`, over `lines`) along the lines
// equal to its own, as `diff` does among the equally short ways to pair the lines: up to
// join the groups above it, down as far as it goes, joining those below, and then back up to
// the lowest place where the other file (`other_changed`) has changed lines beside it, so
// that a removal and an addition stand together. A group moves down by one where the line
// after it equals its first, which then stands unchanged in the first one's place.
void slide_changes(const Lines& lines, std::vector<bool>& changed,
                   const std::vector<bool>& other_changed) {
  // The unchanged lines part both files alike into slots: slot u lies between the unchanged
  // lines u - 1 and u. Which slots of the other file hold changed lines:
  std::vector<bool> other_slot(1, false);
  for (const bool line_changed : other_changed) {
    if (line_changed) {
      other_slot.back() = true;
    } else {
      other_slot.push_back(false);
    }
  }
  constexpr size_t none = static_cast<size_t>(-1);
  const size_t size = lines.size();
  size_t i = 0;
  size_t slot = 0;  // the slot of the group being moved: unchanged lines before it
  while (true) {
    while (i < size && !changed[i]) {
      ++i;
      ++slot;
    }
    if (i == size) break;
    size_t start = i;
    while (i < size && changed[i])
      ++i;
    size_t beside = none;  // the lowest slot passed where the other file has changes
    size_t length;
    do {
      length = i - start;
      while (start > 0 && lines[start - 1] == lines[i - 1]) {
        changed[--start] = true;
        changed[--i] = false;
        --slot;
        while (start > 0 && changed[start - 1])
          --start;
      }
      beside = other_slot[slot] ? slot : none;
      while (i < size && lines[start] == lines[i]) {
        changed[start++] = false;
        changed[i++] = true;
        ++slot;
        while (i < size && changed[i])
          ++i;
        if (other_slot[slot]) beside = slot;
      }
    } while (length != i - start);
    // The last pass joined nothing, so its moves down can be taken back one by one.
    while (beside != none && slot > beside) {
      changed[--start] = true;
      changed[--i] = false;
      --slot;
    }
  }
}

// The steps from all of `old_lines` to all of `new_lines`: the lines both begin and end with
// are kept, and the middle parts are searched.
std::vector<Step> steps_between(const Lines& old_lines, const Lines& new_lines) {
  size_t prefix = 0;
  while (prefix < old_lines.size() && prefix < new_lines.size() &&
         old_lines[prefix] == new_lines[prefix])
    ++prefix;
  // Then the lines both end with, among those left.
  const size_t old_rest = old_lines.size() - prefix;
  const size_t new_rest = new_lines.size() - prefix;
  size_t suffix = 0;
  while (suffix < std::min(old_rest, new_rest) &&
         old_lines[old_lines.size() - 1 - suffix] == new_lines[new_lines.size() - 1 - suffix])
    ++suffix;

  // The middle lines as numbers, equal lines with equal numbers, so that they compare fast.
  std::unordered_map<std::string_view, int> numbers;
  auto number_lines = [&](const Lines& lines) {
    std::vector<int> ids;
    ids.reserve(lines.size() - prefix - suffix);
    for (size_t i = prefix; i < lines.size() - suffix; ++i)
      ids.push_back(numbers.emplace(lines[i], static_cast<int>(numbers.size())).first->second);
    return ids;
  };
  const std::vector<int> old_ids = number_lines(old_lines);
  const std::vector<int> new_ids = number_lines(new_lines);

  std::vector<Step> steps(prefix, Step::keep);
  if (!fewest_steps(old_ids, new_ids, &steps)) steps_by_unique_lines(old_ids, new_ids, &steps);
  steps.insert(steps.end(), suffix, Step::keep);

  std::vector<bool> old_changed;
  std::vector<bool> new_changed;
  for (const Step step : steps) {
    if (step != Step::add) old_changed.push_back(step == Step::remove);
    if (step != Step::remove) new_changed.push_back(step == Step::add);
  }
  slide_changes(old_lines, old_changed, new_changed);
  slide_changes(new_lines, new_changed, old_changed);
  // The kept lines of the two files still pair up in order, for a group moves only over
  // lines equal to its own.
  std::vector<Step> slid;
  slid.reserve(steps.size());
  size_t x = 0;
  size_t y = 0;
  while (x < old_changed.size() || y < new_changed.size()) {
    if (x < old_changed.size() && old_changed[x]) {
      slid.push_back(Step::remove);
      ++x;
    } else if (y < new_changed.size() && new_changed[y]) {
      slid.push_back(Step::add);
      ++y;
    } else {
      slid.push_back(Step::keep);
      ++x;
      ++y;
    }
  }
  return slid;
}

// A hunk's range of one file as `diff -u` writes it: "first,count", the count left out when
// it is 1, and an empty range given by the line before it.
std::string hunk_range(size_t lines_before, size_t count) {
  if (count == 0) return std::to_string(lines_before) + ",0";
  if (count == 1) return std::to_string(lines_before + 1);
  return std::to_string(lines_before + 1) + "," + std::to_string(count);
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    size_t line_end = end;
    if (line_end > start && end < text.size() && text[line_end - 1] == '\r') --line_end;
    lines.push_back(text.substr(start, line_end - start));
    start = next;
  }
  return lines;
}

std::string diff_label(std::string_view dos_path, std::string_view host_path) {
  std::string label(dos_path);
  label += '\t';
  label += host_path;
  return label;
}

std::string unified_diff(std::string_view old_text, std::string_view new_text,
                         std::string_view old_label, std::string_view new_label) {
  const Lines old_lines = text_lines(old_text);
  const Lines new_lines = text_lines(new_text);
  const std::vector<Step> steps = steps_between(old_lines, new_lines);

  std::string out;
  // Where each step stands in the two files.
  std::vector<size_t> old_at(steps.size() + 1);
  std::vector<size_t> new_at(steps.size() + 1);
  for (size_t i = 0; i < steps.size(); ++i) {
    old_at[i + 1] = old_at[i] + (steps[i] != Step::add ? 1 : 0);
    new_at[i + 1] = new_at[i] + (steps[i] != Step::remove ? 1 : 0);
  }

  size_t i = 0;
  while (i < steps.size()) {
    if (steps[i] == Step::keep) {
      ++i;
      continue;
    }
    // A hunk: from three kept lines before its first change to three after its last, taking
    // in every further change that no more than twice the context parts from the one before.
    const size_t begin = i >= context_lines ? i - context_lines : 0;
    size_t last_change = i;
    size_t scan = i + 1;
    while (scan < steps.size()) {
      if (steps[scan] != Step::keep) {
        last_change = scan;
      } else if (scan - last_change > 2 * context_lines) {
        break;
      }
      ++scan;
    }
    const size_t end = std::min(steps.size(), last_change + 1 + context_lines);

    if (out.empty()) {
      out += "--- ";
      out += old_label;
      out += "\n+++ ";
      out += new_label;
      out += '\n';
    }
    out += "@@ -" + hunk_range(old_at[begin], old_at[end] - old_at[begin]) + " +" +
           hunk_range(new_at[begin], new_at[end] - new_at[begin]) + " @@\n";
    size_t at = begin;
    while (at < end) {
      if (steps[at] == Step::keep) {
        out += ' ';
        out += old_lines[old_at[at]];
        out += '\n';
        ++at;
        continue;
      }
      // A run of changes: the removed lines first, then the added ones.
      size_t run_end = at;
      while (run_end < end && steps[run_end] != Step::keep)
        ++run_end;
      for (size_t r = at; r < run_end; ++r) {
        if (steps[r] != Step::remove) continue;
        out += '-';
        out += old_lines[old_at[r]];
        out += '\n';
      }
      for (size_t r = at; r < run_end; ++r) {
        if (steps[r] != Step::add) continue;
        out += '+';
        out += new_lines[new_at[r]];
        out += '\n';
      }
      at = run_end;
    }
    i = end;
  }
  return out;
}

bool only_line_ends_differ(std::string_view old_text, std::string_view new_text) {
  return old_text != new_text && text_lines(old_text) == text_lines(new_text);
}

}  // namespace razadaruz
