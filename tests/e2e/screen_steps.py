"""Steps through the screens that several end-to-end tests take the same way."""

COMPLETE_QUESTION = ("Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT?"
                     " (Y/N) Yes")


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
