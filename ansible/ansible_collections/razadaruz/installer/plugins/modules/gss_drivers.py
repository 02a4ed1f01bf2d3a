#!/usr/bin/python
# Copyright (c) 2026 The Razadaruz Developers
# MIT licence (see the LICENSE file of the razadaruz sources)
"""Installs or removes the GSS CGI drivers in the DOS drives of an emulator's set-up by
running the razadaruz program of the managed machine, and reads its report as JSON."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: gss_drivers
short_description: Install the GSS CGI colour device drivers into emulated DOS drives
version_added: "1.0.0"
description:
  - Runs the C(razadaruz) program of the managed machine without its screens
    (C(--complete), or C(--uninstall) for I(state=absent)) on the DOS drives of one set-up,
    and reads the report it prints with C(--json).
  - The installation writes C(CONFIG.SYS), C(AUTOEXEC.BAT) and C(CGI.CFG) on the drives,
    and with I(copy_from) copies C(GSSCGI.SYS) and the device's driver into the GSS files
    directory; the settings (the device, its port, the directory) come from I(settings) and
    I(fields).
  - The task is changed exactly when the run wrote or removed a file or a directory; a file
    rewritten with the bytes it had is no change.
  - In check mode the program makes a dry run (C(--dry-run)) and nothing changes; in diff
    mode each file's lines before and after are shown, taken from a dry run.
options:
  drives:
    description:
      - The DOS drives, each a letter (A to Z) and the host folder or disk image that is that
        drive (C(--drive LETTER=PATH)). A missing folder is a drive with no disk in it.
      - With I(setup), a letter given here wins over the set-up's.
    type: dict
  partition:
    description:
      - For a drive that is a hard-disk image, the MBR entry (1 to 4) that is the drive
        (C(--partition LETTER=N)), in place of its first FAT partition.
    type: dict
  setup:
    description:
      - An emulator's set-up to take the drives from (C(--setup)), which is a configuration file, an
        86Box machine folder, an emulator's name (C(dosbox), C(dosbox-staging), C(dosbox-x),
        C(86box), C(pcem)) or C(EMULATOR:MACHINE).
    type: str
  emulator:
    description:
      - The emulator that reads the I(setup) file, when its name and sections do not tell
        (C(--emulator)).
    type: str
    choices: [dosbox, dosbox-staging, dosbox-x, 86box, pcem]
  settings:
    description:
      - The settings file that the screens of C(razadaruz) wrote (C(--settings)); its fields
        are the defaults of I(fields). Without it, the file C(razadaruz.set) of the working
        directory, or the program's defaults.
    type: path
  fields:
    description:
      - Fields of the settings for this run (C(--set FIELD=VALUE) each), by the names that
        C(razadaruz --show-settings) prints, such as C(device_id), C(port_name) and
        C(gss_dir). Only values the screens could choose are taken.
    type: dict
  copy_from:
    description:
      - Copy C(GSSCGI.SYS) and the device's driver first from this DOS directory (such as
        C(A:\\)) into the GSS files directory (C(--copy-from)).
    type: str
  backup:
    description:
      - Back C(CONFIG.SYS) and C(AUTOEXEC.BAT) up first, as C(CONFIG.SAV) and C(AUTOEXEC.SAV)
        (C(--backup)).
    type: bool
    default: false
  edit_setup:
    description:
      - Also add to the emulator's configuration (the I(setup)) the lines that make the drivers
        load, a backup of it made beside it (C(--edit-setup)).
    type: bool
    default: false
  state:
    description:
      - C(present) installs the drivers; C(absent) removes what an installation put there,
        and only that (C(--uninstall)).
    type: str
    choices: [present, absent]
    default: present
  executable:
    description:
      - The C(razadaruz) program to run, a path or a name looked up in the C(PATH).
    type: path
    default: razadaruz
notes:
  - The program is run with an argument list, never through a shell.
  - A run whose step fails (the program's status 3) fails the task with each failed step's
    reason; a refused option or setting (status 2) fails it with the program's message.
  - Supports check mode and diff mode.
requirements:
  - razadaruz 1.0 on the managed machine, and mtools for drives that are disk images.
author:
  - The Razadaruz Developers
"""

EXAMPLES = r"""
- name: Install the plotter's drivers into a DOSBox set-up
  razadaruz.installer.gss_drivers:
    drives:
      C: /home/lab/dosbox/c
      A: /home/lab/gss-disk
    fields:
      device_id: "218"
      port_name: COM2
    copy_from: 'A:\'
    backup: true

- name: Install with the settings chosen once on the screens, on a hard-disk image
  razadaruz.installer.gss_drivers:
    drives:
      C: /srv/pc/hdd.img
    partition:
      C: 1
    settings: /srv/gss/plotter.set

- name: Take the drivers out of a set-up read from the emulator's own configuration
  razadaruz.installer.gss_drivers:
    setup: /home/lab/.dosbox/dosbox-0.74.conf
    state: absent
"""

RETURN = r"""
report:
  description: The whole report of the run, as C(razadaruz --json) prints it (its schema is
    in the manual page, razadaruz(1)).
  returned: when the program ran and printed its report
  type: dict
steps:
  description: Each step of the run in its order, with its kind, step, DOS path, host path,
    container (a folder, or a disk image and its format), outcome and reason; in check mode
    the outcomes are those the run would have (C(would_write), C(would_fail), ...).
  returned: when the program ran and printed its report
  type: list
  elements: dict
  sample:
    - kind: file
      step: CONFIG.SYS
      dos_path: 'C:\CONFIG.SYS'
      host_path: /home/lab/dosbox/c/CONFIG.SYS
      container: {type: folder, host_path: /home/lab/dosbox/c}
      outcome: written
      reason: null
advice:
  description: What the user still has to do for the drivers to load in the emulator.
  returned: when the program ran and printed its report
  type: list
  elements: str
exit_status:
  description: The program's exit status.
  returned: always
  type: int
"""

import json

from ansible.module_utils.basic import AnsibleModule

# The outcomes that tell a step that failed, in a real run and in a dry run.
FAILED = ("failed", "would_fail", "declined", "would_decline")


def command_of(module, dry_run):
    """The program's argument list for the module's options."""
    params = module.params
    argv = [module.get_bin_path(params["executable"], required=True)
            if "/" not in params["executable"] else params["executable"]]
    argv.append("--uninstall" if params["state"] == "absent" else "--complete")
    argv.append("--json")
    for option, name in (("drives", "--drive"), ("partition", "--partition")):
        for letter, value in sorted((params[option] or {}).items()):
            letter = str(letter).rstrip(":").upper()
            if len(letter) != 1 or not "A" <= letter <= "Z":
                module.fail_json(msg="%s: %r is not a drive letter A to Z" % (option, letter))
            argv += [name, "%s=%s" % (letter, value)]
    if params["setup"]:
        argv += ["--setup", params["setup"]]
    if params["emulator"]:
        argv += ["--emulator", params["emulator"]]
    if params["settings"]:
        argv += ["--settings", params["settings"]]
    for field, value in sorted((params["fields"] or {}).items()):
        if isinstance(value, bool):
            module.fail_json(msg="fields: %s is given yes or no; give the value the screens "
                                 "would, as a string" % field)
        argv += ["--set", "%s=%s" % (field, value)]
    if params["copy_from"]:
        argv += ["--copy-from", params["copy_from"]]
    if params["backup"]:
        argv.append("--backup")
    if params["edit_setup"]:
        argv.append("--edit-setup")
    if dry_run:
        argv.append("--dry-run")
    return argv


def run(module, dry_run):
    """Runs the program; gives its report, or fails the task when it printed none."""
    argv = command_of(module, dry_run)
    rc, out, err = module.run_command(argv, check_rc=False)
    report = None
    if rc in (0, 3):
        try:
            report = json.loads(out)
        except ValueError:
            report = None
    if report is None:
        module.fail_json(msg="razadaruz ended with status %d: %s" % (rc, err.strip() or out.strip()),
                         exit_status=rc, cmd=argv, stdout=out, stderr=err)
    return report


def file_diffs(report):
    """The before and after of each file the dry run `report` would change, for diff mode."""
    diffs = []
    for step in report["steps"]:
        if step["outcome"] not in ("would_write", "would_remove"):
            continue
        header = step["dos_path"] or step["step"]
        if step["host_path"]:
            header += " (%s)" % step["host_path"]
        if step.get("after") is not None or step["outcome"] == "would_remove" and \
                step.get("before") is not None:
            diffs.append({
                "before_header": header,
                "after_header": header,
                "before": step.get("before") or "",
                "after": step.get("after") or "",
            })
        else:
            # A copy, a directory, a file removed: no lines to compare.
            word = "remove" if step["outcome"] == "would_remove" else "write"
            diffs.append({"prepared": "%s: would %s %s\n" % (step["step"], word, header)})
    return diffs


def main():
    module = AnsibleModule(
        argument_spec=dict(
            drives=dict(type="dict"),
            partition=dict(type="dict"),
            setup=dict(type="str"),
            emulator=dict(type="str",
                          choices=["dosbox", "dosbox-staging", "dosbox-x", "86box", "pcem"]),
            settings=dict(type="path"),
            fields=dict(type="dict"),
            copy_from=dict(type="str"),
            backup=dict(type="bool", default=False),
            edit_setup=dict(type="bool", default=False),
            state=dict(type="str", choices=["present", "absent"], default="present"),
            executable=dict(type="path", default="razadaruz"),
        ),
        required_one_of=[["drives", "setup"]],
        supports_check_mode=True,
    )
    diffs = None
    if module._diff and not module.check_mode:
        diffs = file_diffs(run(module, dry_run=True))
    report = run(module, dry_run=module.check_mode)
    if module.check_mode and module._diff:
        diffs = file_diffs(report)
    for warning in report["warnings"]:
        module.warn(warning)
    result = dict(changed=bool(report["changed"]), report=report, steps=report["steps"],
                  advice=report["advice"], exit_status=report["exit_status"])
    if diffs is not None:
        result["diff"] = diffs
    if report["exit_status"] == 3:
        reasons = ["%s %s: %s" % (step["step"], step["dos_path"] or "", step["reason"] or
                                  step["outcome"])
                   for step in report["steps"] if step["outcome"] in FAILED]
        module.fail_json(msg="; ".join(reasons) or "a step failed", **result)
    module.exit_json(**result)


if __name__ == "__main__":
    main()
