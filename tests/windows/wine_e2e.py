#!/usr/bin/python3
"""plixcfg.exe end to end: in a Wine console inside tmux, keys typed with
tmux send-keys, the screen read back with its colours (capture-pane -e) as
the PC's cells: characters and the 16 colours. Exit 77: nothing to compare
with (no Linux build)."""
import argparse, os, re, shlex, shutil, subprocess, sys, tempfile, time

CONFIG_SIZE = 4652
ORIGIN_OFFSET = 3358

# The PC's 16 colours, and the ANSI order of the terminal's first 16.
VGA = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
       (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
       (255, 85, 255), (255, 255, 85), (255, 255, 255)]
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


def pc_of_256(n):
    if n < 16:
        return ANSI_TO_PC[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        rgb = (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    else:
        v = 8 + 10 * (n - 232)
        rgb = (v, v, v)
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(VGA[i], rgb)))


def parse_screen(text):
    """capture-pane -e -p as rows of (character, fg, bg), PC colours."""
    rows = []
    fg, bg = 7, 0
    for line in text.split("\n")[:25]:
        cells = []
        i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                params = [int(p) if p else 0 for p in m.group(1).split(";")]
                j = 0
                while j < len(params):
                    p = params[j]
                    if p == 0:
                        fg, bg = 7, 0
                    elif 30 <= p <= 37:
                        fg = ANSI_TO_PC[p - 30]
                    elif 90 <= p <= 97:
                        fg = ANSI_TO_PC[p - 90 + 8]
                    elif 40 <= p <= 47:
                        bg = ANSI_TO_PC[p - 40]
                    elif 100 <= p <= 107:
                        bg = ANSI_TO_PC[p - 100 + 8]
                    elif p == 39:
                        fg = 7
                    elif p == 49:
                        bg = 0
                    elif p in (38, 48) and j + 2 < len(params) and params[j + 1] == 5:
                        if p == 38:
                            fg = pc_of_256(params[j + 2])
                        else:
                            bg = pc_of_256(params[j + 2])
                        j += 2
                    j += 1
                i += m.end()
                continue
            if line[i] == "\x1b":  # any other sequence: skipped
                m = re.match(r"\x1b(\[[0-9;?]*[A-Za-z]|.)", line[i:])
                i += m.end() if m else 1
                continue
            cells.append((line[i], fg, bg))
            i += 1
        while len(cells) < 80:
            cells.append((" ", fg if False else 7, 0))
        rows.append(cells[:80])
    while len(rows) < 25:
        rows.append([(" ", 7, 0)] * 80)
    return rows


OPEN_PANES = []


class Pane:
    def __init__(self, name, command, cwd, env=None, cols=80, rows=25):
        self.socket = "px-e2e-%d-%s" % (os.getpid(), name)
        # What the program says on standard error, for the failure's report.
        self.errors = os.path.join(cwd, "..", "stderr-%s.txt" % name)
        full_env = dict(os.environ)
        full_env.update(env or {})
        # The same terminal type for both builds, whatever the machine's tmux configuration says.
        conf = os.path.join(cwd, "..", "tmux-%s.conf" % name)
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\nset -g status off\n")
        self.started = time.monotonic()
        self.socket_path = ""
        OPEN_PANES.append(self)
        subprocess.run(["tmux", "-L", self.socket, "-f", conf, "new-session", "-d", "-x", str(cols), "-y", str(rows),
                        "-c", cwd, command + " 2>" + shlex.quote(self.errors) + "; echo __ENDED__ $?; sleep 600"],
                       check=True, env=full_env)
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()

    def tmux(self, *args, **kw):
        return subprocess.run(["tmux", "-L", self.socket] + list(args), check=True, capture_output=True,
                              text=True, **kw).stdout

    def screen(self):
        return parse_screen(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "0"))

    def lines(self):
        return self.all_text().split("\n")

    def text(self, row):
        return "".join(c for c, _, _ in self.screen()[row - 1])

    def all_text(self):
        return self.tmux("capture-pane", "-p", "-t", "0")

    def wait_for(self, needle, timeout=30.0, row=None):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            text = self.text(row) if row else self.all_text()
            if needle in text:
                return time.monotonic()
            time.sleep(0.02)
        raise AssertionError("%r did not come up; the screen:\n%s\nstandard error:\n%s" %
                             (needle, self.all_text(), self.stderr()))

    def wait_for_all(self, pattern, timeout=30.0):
        """The whole screen's text once it matches pattern."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.all_text()
            if re.search(pattern, text) or time.monotonic() >= deadline:
                return text
            time.sleep(0.05)

    def settle(self, quiet=0.6, timeout=10.0):
        """Until rows 1 to 23 stop changing."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            now = self.screen()[:23]
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
            time.sleep(0.05)
        return last

    def keys(self, *keys):
        for k in keys:
            if k.startswith("text:"):
                self.tmux("send-keys", "-t", "0", "-l", k[5:])
            else:
                self.tmux("send-keys", "-t", "0", k)
            time.sleep(0.15)

    def exit_status(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            m = re.search(r"__ENDED__ (\d+)", self.all_text())
            if m:
                return int(m.group(1))
            time.sleep(0.05)
        raise AssertionError("the program did not end; the screen:\n" + self.all_text())

    def stderr(self):
        try:
            with open(self.errors, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        # The server leaves its socket behind.
        if self.socket_path.endswith(self.socket) and os.path.exists(self.socket_path):
            os.remove(self.socket_path)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_command(args, program, report=None):
    words = ["env", "WINEDEBUG=-all", args.wine]
    if report:
        words += [windows_path(args.probe), windows_path(report)]
    return " ".join(shlex.quote(w) for w in words + [windows_path(program)])


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def seen(cell):
    """What of a cell shows: a blank has no foreground, a full block no background."""
    ch, fg, bg = cell
    if ch == " ":
        return (ch, None, bg)
    if ch == "\u2588":
        return (ch, fg, None)
    return cell


def first_frame(pane):
    shown = pane.wait_for("Plix User v1.0; Configuration", row=8) - pane.started
    # Wine's console sets the terminal's modes in its own time after the first
    # frame: a key sent before that is echoed by the terminal into the picture.
    pane.settle()
    return shown


def no_linux_build(args):
    """True, having said so, where there is no Linux build to compare with."""
    if os.access(args.linux, os.X_OK):
        return False
    print("no Linux build at %s to compare with (build it first, or give -DPX_LINUX_BUILD)" % args.linux)
    return True


def both_builds(args):
    """Each build's name and the command that starts its plixcfg."""
    return (("linux", shlex.quote(args.linux)), ("windows", wine_command(args, args.plixcfg)))


def case_menu_matches_linux(args, work):
    if no_linux_build(args):
        return 77
    lin_dir, win_dir = os.path.join(work, "linux"), os.path.join(work, "windows")
    os.mkdir(lin_dir)
    os.mkdir(win_dir)
    # The same record in both folders: the one a first start makes, with an origin of our own.
    linux = Pane("linux", args.linux, lin_dir)
    t_linux = first_frame(linux)
    linux.keys("5", "text:Cell by cell", "Enter")
    linux.wait_for("Plix User v1.0; Configuration", row=8)
    lin_rows = linux.settle()
    with open(os.path.join(lin_dir, "CONFIG.PX"), "rb") as f:
        record = f.read()
    linux.close()
    with open(os.path.join(win_dir, "CONFIG.PX"), "wb") as f:
        f.write(record)
    win = Pane("windows", wine_command(args, args.plixcfg), win_dir)
    t_win = first_frame(win)
    # The Linux run's bar moved to item 5 and back with Enter: the same keys here.
    win.keys("5", "Escape")
    win.wait_for("Plix User v1.0; Configuration", row=8)
    win_rows = win.settle()
    win.close()
    differ = 0
    for r in range(23):
        for c in range(80):
            if seen(lin_rows[r][c]) != seen(win_rows[r][c]):
                if differ < 10:
                    print("row %d col %d: Linux %r, Windows %r" % (r + 1, c + 1, lin_rows[r][c], win_rows[r][c]))
                differ += 1
    check(differ == 0, "rows 1 to 23 differ in %d cells" % differ)
    check(any(ch == "╒" for ch, _, _ in win_rows[6]), "the frame's corner is drawn")
    print("start to first frame: Linux %.0f ms, Windows under Wine %.0f ms" % (t_linux * 1000, t_win * 1000))
    return 0


def case_origin_saved_then_n_restores(args, work):
    report = os.path.join(work, "console.txt")
    win = Pane("windows", wine_command(args, args.plixcfg, report), work)
    first_frame(win)
    with open(os.path.join(work, "CONFIG.PX"), "rb") as f:
        at_start = f.read()
    check(len(at_start) == CONFIG_SIZE, "a first start writes a whole record")
    # A second editor of the same file is turned away, the file untouched.
    second = subprocess.run([args.wine, args.plixconf, "set", "OriginLine=second"], cwd=work, capture_output=True,
                            text=True, env=dict(os.environ, WINEDEBUG="-all"))
    check(second.returncode == 4 and "CONFIG.PX is being edited by another program" in second.stderr,
          "plixconf.exe is turned away while plixcfg.exe edits (%d: %s)" % (second.returncode, second.stderr))
    win.keys("5")
    win.wait_for("Origin : ", row=11)
    win.keys("text:The Sysop's Den, Ottawa", "Enter")
    win.wait_for("Plix User v1.0; Configuration", row=8)
    time.sleep(0.3)
    with open(os.path.join(work, "CONFIG.PX"), "rb") as f:
        saved = f.read()
    want = bytearray(at_start)
    origin = b"The Sysop's Den, Ottawa"
    want[ORIGIN_OFFSET] = len(origin)
    want[ORIGIN_OFFSET + 1:ORIGIN_OFFSET + 1 + len(origin)] = origin
    # The rest of the field keeps whatever the old text left there.
    check(saved[ORIGIN_OFFSET:ORIGIN_OFFSET + 1 + len(origin)] == bytes(want[ORIGIN_OFFSET:ORIGIN_OFFSET + 1 + len(origin)]),
          "the origin line is in the file as typed")
    check(len(saved) == CONFIG_SIZE and saved[:ORIGIN_OFFSET] == at_start[:ORIGIN_OFFSET] and
          saved[ORIGIN_OFFSET + 81:] == at_start[ORIGIN_OFFSET + 81:], "nothing else in the file changed")
    win.keys("7")
    win.wait_for("Save changes (Y/n) ?", row=12)
    win.keys("n")
    status = win.exit_status()
    check(status == 0, "the run ends with 0 (it ended with %d)" % status)
    with open(os.path.join(work, "CONFIG.PX"), "rb") as f:
        check(f.read() == at_start, "N restores the file found at start-up")
    names = sorted(os.listdir(work))
    check([n for n in names if n.endswith(".tmp")] == [], "no temporary left: %s" % names)
    with open(report) as f:
        probe = f.read()
    print(probe, end="")
    check("input mode same" in probe, "the console's input mode is back")
    check("active buffer the same" in probe, "the sysop's screen buffer is active again")
    check("cursor same" in probe, "the cursor is back as it was")
    win.close()
    return 0


def case_help(args, work):
    win = Pane("windows", wine_command(args, args.plixcfg), work)
    first_frame(win)
    before = win.settle()
    # Ctrl-C does not interrupt: no key of the PC, nothing changes.
    win.keys("C-c")
    check(win.settle() == before and "__ENDED__" not in win.all_text(), "Ctrl-C neither ends the run nor changes the screen")
    win.keys("F1")
    win.wait_for("Configuration of", timeout=10)  # the title stays
    during = win.settle()
    check(during != before, "F1 shows the help over the menu")
    helptext = "\n".join("".join(c for c, _, _ in row) for row in during)
    check("Edit Questionnaire" in helptext and "Any key closes" in helptext, "the help of item 1 is up:\n" + helptext)
    win.keys("Escape")
    after = win.settle()
    check(after == before, "Esc puts rows 1 to 23 back as they were")
    win.keys("7")
    win.wait_for("Save changes (Y/n) ?", row=12)
    win.keys("Enter")
    check(win.exit_status() == 0, "the run ends with 0")
    win.close()
    return 0


# Editing keys at the origin prompt, the same in both builds. Home and End go
# as the xterm forms: tmux sends CSI 1 ~ and CSI 4 ~ for them, which Wine's
# console does not decode.
EDIT_KEYS = ["5", "text:plain", "text:\x1b[H", "text:X", "text:\x1b[F", "text:Y", "Left", "Left", "BSpace",
             "Right", "IC", "text:Z", "text:\x1b[H", "Right", "DC", "C-Right", "C-Left", "text:W", "Enter"]


def case_editing_keys_match_linux(args, work):
    if no_linux_build(args):
        return 77
    results = {}
    for name, command in both_builds(args):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        pane = Pane(name, command, folder)
        first_frame(pane)
        pane.keys(*EDIT_KEYS)
        pane.wait_for("Plix User v1.0; Configuration", row=8)
        pane.settle()
        with open(os.path.join(folder, "CONFIG.PX"), "rb") as f:
            record = f.read()
        results[name] = record[ORIGIN_OFFSET + 1:ORIGIN_OFFSET + 1 + record[ORIGIN_OFFSET]]
        pane.keys("7")
        pane.wait_for("Save changes (Y/n) ?", row=12)
        pane.keys("Enter")
        check(pane.exit_status() == 0, "%s: the run ends with 0" % name)
        pane.close()
    print("origin line after the keys: Linux %r, Windows %r" % (results["linux"], results["windows"]))
    check(results["linux"] == results["windows"], "the same keys make the same origin line")
    check(results["windows"] not in (b"", b"plain"), "the keys changed the typed text")
    return 0


def case_console_size(args, work):
    # Smaller than the PC's screen: the notice, and keys do nothing meanwhile.
    small = Pane("small", wine_command(args, args.plixcfg), work, cols=70, rows=20)
    small.wait_for("Please make the console at least 80 x 25.")
    small.keys("7", "Enter")
    time.sleep(1)
    check("__ENDED__" not in small.all_text(), "keys are dropped while the console is too small")
    small.close()
    # Larger: the screen centred, cell (1,1) at column 11, row 4 of a 100 x 31 console.
    large = Pane("large", wine_command(args, args.plixcfg), work, cols=100, rows=31)
    large.wait_for("Plix User v1.0; Configuration")
    large.settle()
    lines = large.lines()
    title = "Plix User v1.0 \u00b7 User Questionnaire"
    check(len(lines) > 10 and lines[3][10 + 22:10 + 22 + len(title)] == title,
          "the title at row 4, column 33:\n" + "\n".join(lines[:6]))
    check(lines[9][10 + 17:10 + 18] == "\u2552", "the frame's corner at row 10, column 28")
    large.keys("7")
    large.wait_for("Save changes (Y/n) ?")
    large.keys("Enter")
    check(large.exit_status() == 0, "the run ends with 0")
    large.close()
    return 0


def case_fatal_report_matches_linux(args, work):
    """A save that fails part-way (CONFIG.PX became a folder): the screen is
    put away and the error report printed on the console, as on Linux."""
    if no_linux_build(args):
        return 77
    reports = {}
    for name, command in both_builds(args):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        pane = Pane(name, command, folder)
        first_frame(pane)
        os.remove(os.path.join(folder, "CONFIG.PX"))
        os.mkdir(os.path.join(folder, "CONFIG.PX"))
        pane.keys("5", "text:abc", "Enter")
        status = pane.exit_status()
        lines = [l.rstrip() for l in pane.lines() if l.strip() and "__ENDED__" not in l]
        pane.close()
        # The address is where the program stands in memory: its own on each system.
        reports[name] = (status, [l for l in lines if not l.startswith("Address - ")],
                         [l for l in lines if l.startswith("Address - ")])
        print(name, status, "\n".join(lines))
    check(reports["windows"][0] == reports["linux"][0], "the same exit status")
    check(reports["windows"][1] == reports["linux"][1] and len(reports["windows"][1]) >= 3, "the same report")
    check(len(reports["windows"][2]) == 1, "an address line")
    return 0


def case_plixconf(args, work):
    """plixconf.exe: Windows paths for -C, UTF-8 in pipes and on a console of
    code page 437, and its exit statuses."""
    folder = os.path.join(work, "T\u00fcr")  # a folder name beyond ASCII
    os.mkdir(folder)
    env = dict(os.environ, WINEDEBUG="-all")

    def run(*words, stdin=None):
        return subprocess.run([args.wine, args.plixconf] + list(words), input=stdin, capture_output=True, env=env,
                              cwd=work)

    c = ["-C", windows_path(folder)]
    r = run(*c, "set", "OriginLine=Caf\u00e9 \u00fc")
    check(r.returncode == 0, "set through -C with a Windows path (%d: %r)" % (r.returncode, r.stderr))
    with open(os.path.join(folder, "CONFIG.PX"), "rb") as f:
        record = f.read()
    check(record[ORIGIN_OFFSET:ORIGIN_OFFSET + 7] == b"\x06Caf\x82 \x81", "stored in code page 437: %r" %
          record[ORIGIN_OFFSET:ORIGIN_OFFSET + 7])
    r = run(*c, "get", "OriginLine")
    check(r.returncode == 0 and r.stdout == "Caf\u00e9 \u00fc\r\n".encode(), "UTF-8 through a pipe: %r" % r.stdout)
    r = run(*c, "import", "-", stdin='OriginLine = "\u00c5se"\n'.encode())
    check(r.returncode == 0, "import from a pipe (%d: %r)" % (r.returncode, r.stderr))
    r = run(*c, "get", "OriginLine")
    check(r.stdout == "\u00c5se\r\n".encode(), "UTF-8 read from a pipe: %r" % r.stdout)
    # Names a save's temporary would have, but numbers no process id can
    # be: someone else's, left alone, and the save goes on.
    planted = [".CONFIG.PX.9999999999.tmp", ".CONFIG.PX.4294967296.tmp"]
    for name in planted:
        open(os.path.join(folder, name), "wb").close()
    r = run(*c, "set", "SecurityLevel=6")
    check(r.returncode == 0, "a save beside planted temporaries (%d: %r)" % (r.returncode, r.stderr))
    check(all(os.path.exists(os.path.join(folder, n)) for n in planted), "the planted names left alone")
    for name in planted:
        os.remove(os.path.join(folder, name))
    for words, status in ((["get", "NoSuchKey"], 2), (["bogus"], 2), (["-C", "Z:\\no\\such\\folder", "get",
                                                                             "OriginLine"], 3)):
        r = run(*(words if words[0] == "-C" else c + words))
        check(r.returncode == status, "%s ends with %d (%d: %r)" % (words, status, r.returncode, r.stderr))

    # On a console of code page 437 the text still shows as it is, and the
    # console keeps its code page.
    pane = Pane("console", " ".join(shlex.quote(w) for w in [
        "env", "WINEDEBUG=-all", args.wine, "cmd", "/c",
        "chcp 437 & %s -C %s get OriginLine & chcp" % (windows_path(args.plixconf), windows_path(folder))]), work)
    pane.wait_for("Active code page: 437\n\u00c5se\nActive code page: 437")
    pane.close()
    return 0


def case_console_device(args, work):
    """The console device's own tests, in a Wine console: they need one."""
    report = os.path.join(work, "device.xml")
    command = " ".join(shlex.quote(w) for w in ["env", "WINEDEBUG=-all", args.wine, windows_path(args.device_check),
                                                "--gtest_output=xml:" + windows_path(report)])
    # Standard output stays the console's: Wine gives a program whose output
    # goes to a file a console of its own.
    pane = Pane("device", command, work)
    status = pane.exit_status(timeout=60)
    pane.close()
    if os.path.exists(report):
        with open(report, errors="replace") as f:
            for line in f:
                if "<failure" in line or "<testcase" in line:
                    print(line.strip()[:300])
    check(status == 0, "the console device's tests pass (status %d)" % status)
    check(os.path.exists(report), "the tests ran")
    return 0


def case_console_resize(args, work):
    """The window made smaller and larger by a helper on the same console,
    with no event (the window alone) and with one (the buffer too)."""
    report = os.path.join(work, "resize.txt")
    command = " ".join(shlex.quote(w) for w in ["env", "WINEDEBUG=-all", args.wine, windows_path(args.helper),
                                                "resize", windows_path(report), windows_path(args.plixcfg)])
    pane = Pane("resize", command, work)
    check(pane.exit_status(timeout=120) == 0, "the helper ran")
    pane.close()
    with open(report) as f:
        seen = f.read()
    print(seen, end="")
    check(seen.count("notice yes") == 2, "the notice came up both ways")
    check(seen.count("menu yes") == 2 and seen.count("cells differing 0") == 2,
          "the main menu came back cell for cell both ways")
    check(seen.count("clock moving yes") == 2, "the clock moves after each")
    check("failed" not in seen and "status 0" in seen, "the run ended with 0")
    return 0


def case_crash_restores_code_page(args, work):
    """A crash of plixcfg.exe in a console of code page 437: the report,
    shown as it should be, and the console's code page back as it was."""
    report = os.path.join(work, "crash.txt")
    pane = Pane("crash", " ".join(shlex.quote(w) for w in [
        "env", "WINEDEBUG=-all", args.wine, "cmd", "/c",
        "chcp 437 & %s crash %s %s & chcp" % (windows_path(args.helper), windows_path(report),
                                              windows_path(args.plixcfg))]), work)
    status = pane.exit_status(timeout=180)
    # cmd has ended, but Wine's console may not have drawn its last line
    # yet: the two chcp answers are waited for, not read at once.
    text = pane.wait_for_all(r"Active code page: \d+(?s:.*)Active code page: \d+")
    pane.close()
    with open(report) as f:
        seen = f.read()
    print(seen, end="")
    pages = re.findall(r"Active code page: (\d+)", text)
    print("code pages said:", pages)
    # The report's first line as the console shows it: the PC's line drawing,
    # not the UTF-8 bytes read one by one in some other code page.
    heading = [line.rstrip() for line in text.split("\n") if "A Small error has developed." in line]
    print("report heading:", heading)
    check("started yes" in seen, "the menu was up before the crash")
    check("crash thread yes" in seen and "status 204" in seen, "the program crashed and its crash path ended it")
    check(len(pages) == 2 and pages[-1] == "437", "the code page is 437 again after the crash: %s" % pages)
    check(heading == [bytes([0xC4, 0xCD, 0xD8, 0xCD, 0xC4]).decode("cp437") + " A Small error has developed."],
          "the report's first line shows its line drawing: %s" % heading)
    check(status == 0, "cmd ended")

    # With standard output a file, the report is its UTF-8 bytes, lines ended CR LF.
    output = os.path.join(work, "crash-output.txt")
    pane = Pane("crash-file", " ".join(shlex.quote(w) for w in [
        "env", "WINEDEBUG=-all", args.wine, windows_path(args.helper), "crash", windows_path(report),
        windows_path(args.plixcfg), windows_path(output)]), work)
    check(pane.exit_status(timeout=180) == 0, "the helper ran")
    pane.close()
    with open(report) as f:
        seen = f.read()
    print(seen, end="")
    check("crash thread yes" in seen and "status 204" in seen, "the program crashed to a file")
    with open(output, "rb") as f:
        lines = f.read().split(b"\r\n")
    print("output lines:", lines[:2])
    check(lines[0] == "─═╪═─ A Small error has developed.  ".encode() and
          lines[1] == b"Problem : Invalid pointer operation.  Please correct this error." and lines[-1] == b"",
          "the file holds the report in UTF-8, CR LF")
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case")
    p.add_argument("--wine", required=True)
    p.add_argument("--plixcfg", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--plixconf", required=True)
    p.add_argument("--device-check", required=True)
    p.add_argument("--helper", required=True)
    p.add_argument("--linux", required=True)
    args = p.parse_args()
    if not shutil.which("tmux"):
        print("tmux not found")
        return 1
    work = tempfile.mkdtemp(prefix="px-wine-e2e-")
    try:
        status = globals()["case_" + args.case](args, work)
    except AssertionError as e:
        print("FAILED: %s" % e)
        status = 1
    finally:
        # A failed case leaves no tmux server (and no program under Wine) behind.
        for pane in OPEN_PANES:
            pane.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
