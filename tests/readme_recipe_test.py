"""The README's git recipe, run as it stands there, line by line.

usage: readme_recipe_test.py README.md PLIXCONF

The two blocks of "A worked example" are taken from the README, and each line
runs in order in one bash, as an account that has no name, no git identity
and a HOME of its own: setpriv with numeric ids in place of `runuser -u door`
(no account is created), a scratch folder in place of /bbs and /backup, a sed
command in place of $EDITOR. Needs root (status 77 otherwise).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77
UID = GID = 64321  # nobody's: no entry in /etc/passwd
# What the README says each line does, where it is not "status 0".
STATUS = {"plixconf import --dry-run plix.toml": 1, "git diff --no-index": 1}
EDIT = ("sed -i -e 's/^AnswerArea = .*/AnswerArea = 12/' "
        "-e '/# question 3$/,/^AllowBlank/s/^AllowBlank = false/AllowBlank = true/' plix.toml")


def recipe(readme):
    """The code lines between the worked example's first line and its last block."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("A worked example:")
    end = text.index("`tests/readme_recipe_test.py`", start)
    lines = [l[4:] for l in text[start:end].splitlines() if l.startswith("    ") and l.strip()]
    assert lines[0].startswith("runuser -u door -- bash"), lines[0]
    return lines


def main():
    readme, plixconf = sys.argv[1:3]
    if os.geteuid() != 0:
        print("skipped: setpriv to another account needs root")
        sys.exit(SKIPPED)
    lines = recipe(readme)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        os.chmod(scratch, 0o755)
        door, home, bin_dir, out = (os.path.join(scratch, d) for d in ("bbs/doors/plix", "home", "bin", "out"))
        for d in (door, home, bin_dir, out, os.path.join(scratch, "backup")) + tuple(
                os.path.join(scratch, "bbs/node%d/plix" % n) for n in (2, 3, 4)):
            os.makedirs(d)
        os.symlink(os.path.abspath(plixconf), os.path.join(bin_dir, "plixconf"))
        run = lambda *a, cwd=door: subprocess.run([os.path.abspath(plixconf), "-C", cwd] + list(a),
                                                  capture_output=True, text=True)
        assert run("set", "AnswerArea=33", cwd=os.path.join(scratch, "backup")).returncode == 0
        assert run("import", cwd=door).returncode == 0  # the door's record, the defaults
        for root, dirs, files in os.walk(scratch):
            for name in dirs + files:
                os.lchown(os.path.join(root, name), UID, GID)

        script = ["cd /"]
        for i, line in enumerate(lines[1:], 1):
            typed = line.replace("$EDITOR plix.toml", EDIT).replace("/bbs/", scratch + "/bbs/")
            typed = typed.replace("/backup/", scratch + "/backup/")
            script += ['exec >"%s/%d" 2>&1' % (out, i), typed, 'echo $? >"%s/%d.status"' % (out, i)]
        env = {"HOME": home, "PATH": bin_dir + ":/usr/bin:/bin", "LANG": "C.UTF-8"}
        r = subprocess.run(["setpriv", "--reuid=%d" % UID, "--regid=%d" % GID, "--clear-groups", "bash"],
                           input="\n".join(script) + "\n", text=True, capture_output=True, env=env, cwd="/")
        if r.returncode != 0 or r.stderr:
            failures.append("the shell: status %d, %s" % (r.returncode, r.stderr))

        outputs = {}
        for i, line in enumerate(lines[1:], 1):
            status_file = os.path.join(out, "%d.status" % i)
            if not os.path.exists(status_file):
                failures.append("never ran: " + line)
                continue
            status = int(open(status_file).read())
            output = open(os.path.join(out, str(i)), encoding="utf-8", errors="replace").read()
            outputs[line] = output
            want = next((s for prefix, s in STATUS.items() if line.startswith(prefix)), 0)
            if status != want:
                failures.append("status %d, not %d: %s\n%s" % (status, want, line, output))

        def output_of(prefix):
            return next((o for l, o in outputs.items() if l.startswith(prefix)), "")
        git = lambda *a: subprocess.run(["git", "-c", "safe.directory=*", "-C", door] + list(a),
                                        capture_output=True, text=True).stdout
        checks = [
            ("the plan names both changes", "AnswerArea: 1 -> 12" in output_of("plixconf import --dry-run")
             and "Question.3.AllowBlank: false -> true" in output_of("plixconf import --dry-run")),
            ("git diff shows the change as text", "+AnswerArea = 12" in output_of("git diff ")),
            ("four commits", len(git("log", "--oneline").splitlines()) == 4),
            ("nothing left untracked or changed", git("status", "--porcelain") == ""),
            (".gitattributes is tracked", ".gitattributes" in git("ls-files")),
            ("rolled back", run("get", "AnswerArea").stdout == "1\n"),
            ("the record compares as text", "-AnswerArea = 33" in output_of("git diff --no-index")
             and "Binary files" not in output_of("git diff --no-index")),
            ("CONFIG.PX stays the door's", os.stat(os.path.join(door, "CONFIG.PX")).st_uid == UID),
        ]
        door_record = open(os.path.join(door, "CONFIG.PX"), "rb").read()
        for n in (2, 3, 4):
            node = os.path.join(scratch, "bbs/node%d/plix/CONFIG.PX" % n)
            checks.append(("node %d provisioned" % n, os.path.exists(node) and open(node, "rb").read() == door_record))
        failures += ["not so: " + what for what, ok in checks if not ok]
    for f in failures:
        print(f)
    print("%d lines run, %d failures" % (len(lines) - 1, len(failures)))
    sys.exit(1 if failures else 0)


main()
