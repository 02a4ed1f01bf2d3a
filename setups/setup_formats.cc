/*
 * A request for a set-up is matched to one emulator and one reader through the `formats` table.
 * read_setup takes `where` first as an emulator's name, then as "prefix:machine", and last as a
 * path made absolute against the working directory. A path goes to the emulator asked for or, with
 * none asked for, to the first row that claims the file. list_setups walks the same table, and its
 * rows add to one shared SetupSearch.
 */
#include "setups/setup_formats.h"

#include "host/text_helpers.h"
#include "setups/box86_setup.h"
#include "setups/dosbox_family_setup.h"
#include "setups/dosbox_members.h"
#include "setups/pcem_setup.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

bool serves_86box(Emulator emulator) {
  return emulator == Emulator::box86;
}

// `emulator` is set even when the file is not claimed, so it counts only together with a true
// result.
bool claims_86box(const std::string& path, const std::string& contents, Emulator* emulator,
                  std::string*) {
  *emulator = Emulator::box86;
  return is_86box_config(path, contents);
}

bool read_86box(Emulator, const std::string& where, const std::string& machine,
                const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  return read_86box_setup(where, machine, places, setup, error);
}

bool serves_pcem(Emulator emulator) {
  return emulator == Emulator::pcem;
}

bool claims_pcem(const std::string& path, const std::string& contents, Emulator* emulator,
                 std::string*) {
  *emulator = Emulator::pcem;
  return is_pcem_config(path, contents);
}

bool read_pcem(Emulator, const std::string& where, const std::string& machine,
               const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  return read_pcem_setup(where, machine, places, setup, error);
}

// Any other file is taken for a DOSBox configuration, whose member must be told.
bool claims_dosbox(const std::string& path, const std::string& contents, Emulator* emulator,
                   std::string* undecided) {
  // When the member cannot be told, the filled `undecided` makes read_setup stop with this reason
  // in place of its general one.
  if (tell_dosbox_member(path, contents, emulator)) return true;
  *undecided = "cannot tell which DOSBox " + path +
               " is for (its first comment lines, its name and its sections say nothing of "
               "it): give --emulator dosbox, dosbox-staging or dosbox-x";
  return false;
}

// The machine's name is dropped: this row has a null prefix, so read_setup passes it an empty one.
bool read_dosbox(Emulator emulator, const std::string& where, const std::string&,
                 const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  return read_dosbox_member_setup(emulator, where, places, setup, error);
}

// The order counts. A file is offered from the top, and the DOSBox row claims or refuses whatever
// reaches it, so a further format must stand above it. format_of also falls back on this row by
// its index, 2, which moves when a row is put in before it.
const SetupFormat formats[] = {
    {"86box", serves_86box, claims_86box, read_86box, list_86box_setups},
    {"pcem", serves_pcem, claims_pcem, read_pcem, list_pcem_setups},
    {nullptr, is_dosbox_family, claims_dosbox, read_dosbox, list_dosbox_setups},
};

const SetupFormat& format_of(Emulator emulator) {
  for (const SetupFormat& format : formats)
    if (format.serves(emulator)) return format;
  return formats[2];
}

// Whether a machine's name names a folder or file of its own: no path, no "." nor "..".
bool plain_name(const std::string& name) {
  // "at" passes, while "../../x" fails on its slash before a reader gets to see it.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

bool read_setup(const std::string& where, const std::string& emulator, const SetupPlaces& places,
                EmulatorSetup* setup, std::string* error) {
  // Holds a meaningful value only when `emulator` is not empty; each use below tests that first.
  Emulator asked = Emulator::dosbox;
  if (!emulator.empty() && !emulator_named(emulator, &asked)) {
    *error = "unknown emulator '" + emulator +
             "': expected dosbox, dosbox-staging, dosbox-x, 86box or pcem";
    return false;
  }
  // An emulator's name alone, or a machine by name.
  Emulator named = Emulator::dosbox;
  // Names are tried before paths, so a file in the working directory that is called like an
  // emulator is not looked at here.
  if (emulator_named(where, &named)) {
    if (!emulator.empty() && named != asked) {
      *error = "--setup " + where + " and --emulator " + emulator + " name two emulators";
      return false;
    }
    // The DOSBox members have a configuration they load with no arguments, which the empty `where`
    // below asks for; the other emulators have one for each machine.
    if (!is_dosbox_family(named)) {
      *error = std::string("--setup ") + where + " needs a machine: give --setup " + where +
               ":MACHINE, or the machine's folder or file";
      return false;
    }
    return format_of(named).read(named, "", "", places, setup, error);
  }
  // Only the first colon splits. When the text before it names no emulator, or one whose format
  // has no prefix, the whole of `where` goes on as a path, so "dosbox:x" is a path.
  const size_t colon = where.find(':');
  if (colon != std::string::npos && emulator_named(where.substr(0, colon), &named) &&
      format_of(named).prefix != nullptr) {
    const std::string machine = where.substr(colon + 1);
    if (!plain_name(machine)) {
      *error = "bad machine name '" + machine + "' in --setup " + where;
      return false;
    }
    return format_of(named).read(named, "", machine, places, setup, error);
  }
  const std::string path = path_from(places.working_directory, where);
  // An emulator asked for settles the format: the contents are not examined, and the reader itself
  // deals with a folder or a file that cannot be read.
  if (!emulator.empty()) return format_of(asked).read(asked, path, "", places, setup, error);
  // With no emulator given, the one kind of folder recognised is an 86Box machine's.
  if (is_setup_folder(path)) {
    if (is_setup_file(path + "/86box.cfg"))
      return format_of(Emulator::box86).read(Emulator::box86, path, "", places, setup, error);
    *error = "the folder " + path + " holds no 86box.cfg: give a configuration file";
    return false;
  }
  std::string contents;
  if (!read_setup_file(path, "emulator set-up", &contents, error)) return false;
  // A row can answer in three ways: a claim starts its reader, a refusal with a reason ends the
  // search, and a plain refusal passes the file to the next row.
  for (const SetupFormat& format : formats) {
    Emulator claimed = Emulator::dosbox;
    std::string undecided;
    if (format.claims(path, contents, &claimed, &undecided))
      return format.read(claimed, path, "", places, setup, error);
    if (!undecided.empty()) {
      *error = undecided;
      return false;
    }
  }
  *error = "cannot tell which emulator " + path + " is for: give --emulator";
  return false;
}

std::string list_setups(const SetupPlaces& places) {
  SetupSearch search;
  for (const SetupFormat& format : formats)
    format.list(places, &search);
  if (search.found.empty()) {
    std::string looked;
    for (const std::string& place : search.looked)
      looked += (looked.empty() ? "" : ", ") + place;
    return "No emulator set-up found; looked in " +
           (looked.empty() ? std::string("no folder (HOME is not set)") : looked) + "\n";
  }
  std::string text;
  // A tab in a name would split its field: it is shown escaped, as other control bytes are.
  const auto field = [](const std::string& value) {
    // The dash keeps five fields on each line even where a drive is missing.
    if (value.empty()) return std::string("-");
    std::string shown;
    for (const char c : text_for_people(value))
      shown += c == '\t' ? std::string("\\x09") : std::string(1, c);
    return shown;
  };
  for (const SetupListing& listing : search.found) {
    text += std::string(emulator_name(listing.emulator)) + "\t" + field(listing.name) + "\t" +
            field(listing.file) + "\t" + field(listing.c) + "\t" + field(listing.a) + "\n";
  }
  return text;
}

}  // namespace razadaruz
