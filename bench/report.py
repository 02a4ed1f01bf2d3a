#!/usr/bin/env python3
"""Prints the table of every figure against its goal from the two result files:

    report.py FILE_BENCH_JSON TERMINAL_JSON REWRITE_RSS_KIB IMAGE_JSON [FORMATS_JSON] [--no-fail]

Exit status 1 when a goal is missed, unless --no-fail is given."""

import json
import sys


def file_figures(path):
    """The counters of each benchmark of file_bench, by name without its decorations."""
    with open(path) as f:
        results = json.load(f)["benchmarks"]
    figures = {}
    for result in results:
        if result.get("error_occurred"):
            raise SystemExit("%s failed: %s" % (result["name"], result.get("error_message")))
        name = result["name"].split("/iterations")[0]
        figures[name] = result
    return figures


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    no_fail = "--no-fail" in sys.argv[1:]
    if len(arguments) not in (4, 5):
        raise SystemExit(__doc__)
    files = file_figures(arguments[0])
    with open(arguments[1]) as f:
        terminal = json.load(f)
    with open(arguments[2]) as f:
        rewrite_rss_kib = int(f.read().split()[0])
    with open(arguments[3]) as f:
        images = json.load(f)
    formats = None
    if len(arguments) == 5:
        with open(arguments[4]) as f:
            formats = json.load(f)

    rows = []  # figure, ours, peer, ratio, goal, passed

    def ratio_row(figure, ours, peer, shown, goal, spreads=None):
        """A row of two medians and their ratio, met when the ratio of the medians is; with
        `spreads` ((least, largest) of ours and of the peer's), each median is followed by its
        spread."""
        ratio = ours / peer
        cells = [shown(ours), shown(peer)]
        if spreads is not None:
            cells = ["%s (%s-%s)" % (cell, shown(low).split()[0], shown(high).split()[0])
                     for cell, (low, high) in zip(cells, spreads)]
        rows.append((figure, cells[0], cells[1], "%.2f" % ratio, "<= %.2f x" % goal,
                     ratio <= goal))

    def seconds(value):
        return "%.3f s" % value

    def milliseconds(value):
        return "%.1f ms" % (value * 1000)

    def file_row(figure, name, goal, shown=milliseconds):
        result = files[name]
        ratio_row(figure, result["ours_s"], result["peer_s"], shown, goal,
                  [(result[who + "_min_s"], result[who + "_max_s"]) for who in ("ours", "peer")])

    file_row("copy 256 MiB (Copy Files) vs cp + sync", "BM_CopyFile/256", 1.25)
    file_row("CONFIG.SYS update 64 MiB, CR LF, vs cp + sync", "BM_UpdateConfigSys/64", 1.3)
    file_row("AUTOEXEC.BAT update 64 MiB, CR LF, vs cp + sync", "BM_UpdateAutoexec/64", 2.5)
    file_row("CONFIG.SYS update 64 MiB, LF, vs cp + sync", "BM_UpdateConfigSysLf/64", 1.3)
    file_row("CONFIG.SYS 30 M tiny LF lines vs cp + sync", "BM_UpdateConfigSysTinyLf/60", 1.5)
    for name, title in (("BM_UpdateConfigSysPerMiB", "CONFIG.SYS ms/MiB at 32, 256 MiB"),
                        ("BM_UpdateAutoexecPerMiB", "AUTOEXEC.BAT ms/MiB at 32, 256 MiB")):
        costs = [files["%s/%d" % (name, size)]["ms_per_MiB"] for size in (32, 256)]
        change = costs[1] / costs[0]
        rows.append((title, " / ".join("%.2f" % c for c in costs), "-", "%.2f" % change,
                     "0.75 to 1.25", 0.75 <= change <= 1.25))
    rows.append(("peak RSS rewriting a 256 MiB CONFIG.SYS", "%d KiB" % rewrite_rss_kib, "-", "-",
                 "<= 16384 KiB", rewrite_rss_kib <= 16384))
    for name, title, goal in (
            ("BM_CopyIntoCrowdedFolder/262144", "copy 256 MiB into 100,000 entries vs cp + sync",
             1.1),
            ("BM_CopyOverOldInCrowdedFolder/64",
             "copy 64 KiB over an older one there vs cp + sync", 2.0),
            ("BM_CopyIntoCrowdedFolder/64", "copy 64 KiB new there vs ls -f + cp + sync", 1.5)):
        file_row(title, name, goal)

    plain = images["plain"]
    ratio_row("Complete Installation, 256 MiB image, vs cp + sync", plain["ours_s"],
              plain["peer_s"], milliseconds, 1.3,
              [(min(plain[k]), max(plain[k])) for k in ("ours_all_s", "peer_all_s")])
    if "plain_1024" in images:
        large = images["plain_1024"]
        ratio_row("Complete Installation, 1 GiB image, vs cp + sync", large["ours_s"],
                  large["peer_s"], milliseconds, 1.3,
                  [(min(large[k]), max(large[k])) for k in ("ours_all_s", "peer_all_s")])
    reflink = images["reflink"]
    if "not_measured" in reflink:
        rows.append(("Complete Installation, image with reflinks", "not measured", "-", "-",
                     "<= 0.030 s", None))
    else:
        sizes = reflink["sizes"]
        rows.append(("Complete Installation, %s reflinks, %s MiB" % (
                         reflink["file_system"], ", ".join(str(s["mebibytes"]) for s in sizes)),
                     " / ".join("%.3f" % s["ours_s"] for s in sizes) + " s",
                     " / ".join("%.3f" % s["peer_s"] for s in sizes) + " s", "-", "<= 0.030 s",
                     max(s["ours_s"] for s in sizes) <= 0.030))

    # The mtools programs a run starts, counted untimed by wrappers first on the PATH.
    runs = images.get("mtools_runs", {})
    for key, title, goal in (("complete", "mtools runs, --complete on one 256 MiB image", 4),
                             ("typical", "mtools runs, typical run on two images", None)):
        if key not in runs:
            continue
        if "not_measured" in runs[key]:
            rows.append((title, "not measured", "-", "-", "-", None))
            continue
        total = runs[key]["total"]
        detail = ", ".join("%s %d" % p for p in runs[key]["by_program"].items())
        rows.append((title, "%d (%s)" % (total, detail), "-", "-",
                     "-" if goal is None else "<= %d" % goal,
                     None if goal is None else total <= goal))

    if formats is not None:
        same_disk = formats["formats_256_mib"]
        ratio_row("Complete Installation, 256 MiB qcow2 vs the raw image", same_disk["qcow2_s"],
                  same_disk["raw_s"], seconds, 2.0)
        ratio_row("Complete Installation, 256 MiB dynamic VHD vs the raw image",
                  same_disk["vhd_s"], same_disk["raw_s"], seconds, 2.0)
        by_size = formats["data_not_size"]
        ratio_row("dynamic VHD of 2 GiB vs 64 MiB, 20 MB of files in each", by_size["large_s"],
                  by_size["small_s"], seconds, 1.5)

    def bytes_row(figure, ours, goal):
        rows.append((figure, "%d B" % ours, "-", "-", "<= %d B" % goal, ours <= goal))

    bytes_row("main menu redraw, nothing changed", terminal["null_redraw_bytes"], 16)
    bytes_row("main menu redraw, boot drive C: to D:", terminal["one_value_bytes"], 150)
    bytes_row("first paint of the main menu", terminal["first_menu_bytes"], 3072)
    ratio_row("typical run vs a full repaint at every redraw", terminal["typical_bytes"],
              terminal["full_repaint_bytes"], lambda b: "%d B" % b, 0.2)
    ratio_row("start to the banner's first frame vs dialog", terminal["first_frame_s"],
              terminal["dialog_first_frame_s"], lambda s: "%.2f ms" % (s * 1000), 1.0,
              [(min(terminal[k]), max(terminal[k]))
               for k in ("first_frame_runs", "dialog_first_frame_runs")])
    if "setup_first_frame_s" in terminal:
        # Reading a set-up may cost a few milliseconds before the first frame, no more.
        more = terminal["setup_first_frame_s"] - terminal["drive_first_frame_s"]
        spreads = [(min(terminal[k]) * 1000, max(terminal[k]) * 1000)
                   for k in ("setup_first_frame_runs", "drive_first_frame_runs")]
        rows.append(("first frame, dosbox-staging set-up vs --drive",
                     "%.2f ms (%.2f-%.2f)" % ((terminal["setup_first_frame_s"] * 1000,) +
                                             spreads[0]),
                     "%.2f ms (%.2f-%.2f)" % ((terminal["drive_first_frame_s"] * 1000,) +
                                             spreads[1]),
                     "%+.2f ms" % (more * 1000), "<= +3 ms", more <= 0.003))
    if "images_first_frame_s" in terminal:
        # Two disk images may cost a few milliseconds before the first frame, no more.
        more = terminal["images_first_frame_s"] - terminal["folders_first_frame_s"]
        spreads = [(min(terminal[k]) * 1000, max(terminal[k]) * 1000)
                   for k in ("images_first_frame_runs", "folders_first_frame_runs")]
        rows.append(("first frame, two images vs two folders",
                     "%.2f ms (%.2f-%.2f)" % ((terminal["images_first_frame_s"] * 1000,) +
                                             spreads[0]),
                     "%.2f ms (%.2f-%.2f)" % ((terminal["folders_first_frame_s"] * 1000,) +
                                             spreads[1]),
                     "%+.2f ms" % (more * 1000), "<= +3 ms", more <= 0.003))
    ratio_row("private memory at the main menu vs dialog --menu", terminal["menu_private_kib"],
              terminal["dialog_menu_private_kib"], lambda k: "%d KiB" % k, 1.0,
              [(min(terminal[k]), max(terminal[k]))
               for k in ("menu_private_runs", "dialog_menu_private_runs")])

    header = ("figure", "ours", "peer", "ratio", "goal", "result")
    verdicts = {True: "PASS", False: "FAIL", None: "-"}
    table = [header] + [(f, o, p, r, g, verdicts[ok]) for f, o, p, r, g, ok in rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]

    def line(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in table[1:]:
        print(line(row))
    missed = [row[0] for row in rows if row[5] is False]
    measured = [row for row in rows if row[5] is not None]
    print()
    print("%d of %d goals met (medians; the least and the largest of the rounds in brackets)" % (
        len(measured) - len(missed), len(measured)))
    if "not_measured" in reflink:
        print("not measured: reflinks (%s); see bench/README.md" % reflink["not_measured"])
    if "typical" in runs:
        typical = runs["typical"]
        print("mtools runs of the typical run: %s" % typical.get("what",
                                                               typical.get("not_measured")))
    if missed and not no_fail:
        sys.exit(1)


if __name__ == "__main__":
    main()
