"""Steps through the screens that several end-to-end tests take the same way."""

COMPLETE_QUESTION = ("Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT?"
                     " (Y/N) Yes")


def choose_plotter_on_com1(t):
    """From the main menu: the Hewlett Packard 7475A plotter (Plotters, page 2, line 2) on COM1
    with its line settings kept and 6 pens, and back to the main menu."""
    t.send("1")
    t.wait_for_text("Select Color Device", row=1)
    t.send("1")
    t.wait_for_text("Device Class", row=1)
    t.send("2")
    t.wait_for_text("M - More Plotters", row=22)
    t.send("M")
    t.wait_for_text("2 - Hewlett Packard 7475A", row=5)
    t.send("2")
    t.wait_for_text("Hewlett Packard 7475A", row=4)
    t.send("2")
    t.wait_for_text("8 Other:", row=25)
    t.send("4")
    t.wait_for_text("COM1 Port Setup", row=1)
    t.send("0")
    t.wait_for_text("COM1:9600,N,8,1", row=6)
    t.send("5")
    t.wait_for_text("9 N/A", row=25)
    t.send("6")
    t.wait_for_text("6", row=12)
    t.send("0")
    t.wait_for_text("GSS Installation Problems?", row=1)


def copy_both_drivers(test, t, driver, second_key="Space"):
    """From the main menu: copies GSSCGI.SYS and then `driver` from A:\\ into C:\\LQ50\\GSS,
    answering yes to making that directory, leaves the first report with Space and the second
    with `second_key`, and goes back to the main menu. Gives the rows of the first report."""
    t.send("6")
    t.wait_for_text("Copy Files", row=1)
    t.send("3")
    t.wait_for_text("C:\\LQ50\\GSS does not exist.  Create? (Y/N) Yes", row=25)
    t.send("y")
    first = t.wait_for_text("Press a key to continue.", row=25)
    test.assertIn("A:\\GSSCGI.SYS was copied to C:\\LQ50\\GSS\\GSSCGI.SYS", first[5])
    t.send("Space")
    t.wait_for_text("Copy Files", row=1)
    t.send("4")
    rows = t.wait_for_text("Press a key to continue.", row=25)
    test.assertIn("A:\\%s was copied to C:\\LQ50\\GSS\\%s" % (driver, driver), rows[5])
    t.send(second_key)
    t.wait_for_text("Copy Files", row=1)
    t.send("5")
    t.wait_for_text("GSS Installation Problems?", row=1)
    return first


def complete_installation(t):
    """From the main menu: Complete Installation, answered yes."""
    t.send("7")
    t.wait_for_text(COMPLETE_QUESTION, row=25)
    t.send("y")


def install_the_default_device_and_exit(test, t, selection):
    """From the warning at the start: goes on, copies GSSCGI.SYS and the default device's
    EPSONLQC.SYS from A:\\, completes the installation, exits with status 0 and gives the text
    the terminal shows once it is handed back (the run's report). `selection` is the main
    menu's prompt row."""
    t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
    t.send("y")
    t.wait_for_text(selection, row=25)
    copy_both_drivers(test, t, "EPSONLQC.SYS")
    complete_installation(t)
    t.wait_for_text(selection, row=25)
    t.send("8")
    test.assertEqual(t.exit_status(), 0)
    return t.joined_text()
