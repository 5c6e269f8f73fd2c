"""The schema judges texts as plixconf import judges them.

usage: schema_test.py jsonschema|taplo PLIXCONF SCHEMA TAPLO_DIR README

taplo also runs as an editor runs it, from the README's .taplo.toml.

jsonschema: Debian's python3-jsonschema (run by /usr/bin/python3), texts read
with tomllib. taplo: the editors' TOML language server, installed with npm
into TAPLO_DIR when it is not there yet; without npm the test is skipped
(status 77). Both validate exported texts and judge one table of values as
plixconf does, except the rows marked as beyond the schema, which must
really be judged otherwise (else the mark is stale).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import tomllib

SKIPPED = 77

# (text, plixconf takes it, beyond the schema: why)
ROWS = [
    ('NewUserScreen = "%s"' % ("W" * 24), True, None),
    ('NewUserScreen = "%s"' % ("W" * 25), False, None),
    ('NewUserScreen = "welcome.ans"', True, None),  # letters tidied to capitals
    ('NewUserScreen = "\u00e9"', False, None),
    ('NewUserScreen = 5', False, None),
    ('OriginLine = "%s"' % ("\u00b7" * 60), True, None),
    ('OriginLine = "%s"' % ("a" * 61), False, None),
    ('OriginLine = "\u00ff \u2593 \u03a9 \u00df"', True, None),
    ('OriginLine = "a\\u00a0"', False, None),   # byte 255, a blank to the eye
    ('OriginLine = "a\\n"', False, None),       # a final newline: "$" must not take it
    ('OriginLine = "a\\u001b"', False, None),
    ('OriginLine = "\u2302"', False, None),     # DEL's glyph
    ('OriginLine = "\u263a"', False, None),     # byte 1's glyph
    ('OriginLine = "\u03b2"', False, None),     # not in the code page
    ('AnswerArea = 1', True, None),
    ('AnswerArea = 200', True, None),
    ('AnswerArea = 0', False, None),
    ('AnswerArea = 201', False, None),
    ('AnswerArea = "5"', False, None),
    ('AnswerArea = 2.5', False, None),
    ('AnswerArea = 3.0', False, "draft-07 counts a float without a fraction as an integer"),
    ('NewUserArea = 0', True, None),
    ('NewUserArea = -1', False, None),
    ('FlagSet = "D"', True, None),
    ('FlagSet = "d"', True, None),
    ('FlagSet = ""', True, None),
    ('FlagSet = "E"', False, None),
    ('FlagSet = "AB"', False, None),
    ('FlagNumber = "8"', True, None),
    ('FlagNumber = "9"', False, None),
    ('FlagNumber = "0"', False, None),
    ('AllowCancel = true', True, None),
    ('AllowCancel = false', True, None),
    ('AllowCancel = "YES"', True, None),
    ('AllowCancel = "False"', True, None),
    ('AllowCancel = "yes please"', False, None),
    ('AllowCancel = 1', False, None),
    ('SecurityLevel = 1', True, None),
    ('SecurityLevel = 64000', True, None),
    ('SecurityLevel = 0', False, None),
    ('SecurityLevel = 64001', False, None),
    ('SecurityLevel = -5', False, None),
    ('SecurityLevel = "64000"', True, None),
    ('SecurityLevel = "00001"', True, None),
    ('SecurityLevel = "64001"', False, None),
    ('SecurityLevel = "000001"', False, None),
    ('SecurityLevel = "1e3"', False, None),
    ('SecurityLevel = "+5"', False, None),
    ('SecurityLevel = true', False, None),
    ('BackColour = 7', True, None),
    ('BackColour = 8', False, None),
    ('ForeColour = 15', True, None),
    ('ForeColour = 16', False, None),
    ('AnswerColour = -1', False, None),
    ('HighBackColour = 7', True, None),
    ('HighBackColour = 8', False, None),
    ('HighForeColour = 15', True, None),
    ('HighForeColour = 16', False, None),
    ('Colour = 3', False, None),
    ('answerarea = 3', False, None),
    ('Question = 3', False, None),
    ('[[Question]]\nText = "%s"\nAnswerLength = 36' % ("Q" * 39), True, None),
    ('[[Question]]\nText = "%s"\nAnswerLength = 36' % ("Q" * 40), False, None),
    ('[[Question]]\nText = "what?"', True, None),
    ('[[Question]]\nText = "%s"\nAnswerLength = 37' % ("Q" * 39), False, "the 75-column line of text and answer"),
    ('[[Question]]\nAnswerLength = -9', True, None),
    ('[[Question]]\nAnswerLength = -10', False, None),
    ('[[Question]]\nAnswerLength = 99', False, "the 75-column line of text and answer"),
    ('[[Question]]\nAnswerLength = 100', False, None),
    ('[[Question]]\nAllowBlank = true', True, None),
    ('[[Question]]\nAllowBlank = "yes"', False, None),
    ('[[Question]]\nTxet = "A"', False, None),
    ("[[Question]]\n" * 10, True, None),
    ("[[Question]]\n" * 11, False, None),
]


def run(args, stdin="", cwd=None):
    return subprocess.run(args, input=stdin.encode(), capture_output=True, cwd=cwd)


def plixconf_takes(plixconf, folder, text):
    r = run([plixconf, "-C", folder, "import", "--dry-run", "-"], text)
    if r.returncode not in (0, 1, 2):
        sys.exit("plixconf import --dry-run ended with %d: %s" % (r.returncode, r.stderr.decode()))
    return r.returncode != 2


def exported_texts(plixconf, scratch):
    """The defaults' text, and a record's with a value other than the default in every field."""
    texts = {}
    for name, pairs in [("defaults", []), ("every field", [
            "NewUserScreen=WELCOME.ANS", "RAConfigPath=D:\\RA\\", "AnswerPath=D:\\LOGS\\",
            "OriginLine=Our BBS \u00b7 Node 1", "AnswerArea=12", "NewUserArea=3", "FlagSet=B", "FlagNumber=4",
            "AllowCancel=yes", "SecurityLevel=20", "BackColour=2", "ForeColour=14", "AnswerColour=12",
            "HighBackColour=3", "HighForeColour=15"] + [
            "Question.%d.%s" % (q, kv) for q in range(1, 11)
            for kv in ("Text=Question %d?" % q, "AnswerLength=20", "AllowBlank=yes")])]:
        folder = os.path.join(scratch, name.replace(" ", "-"))
        os.mkdir(folder)
        r = run([plixconf, "-C", folder, "set"] + pairs) if pairs else run([plixconf, "-C", folder, "import"])
        assert r.returncode == 0, r.stderr.decode()
        r = run([plixconf, "-C", folder, "export"])
        assert r.returncode == 0, r.stderr.decode()
        texts[name] = r.stdout.decode()
    return texts


def jsonschema_judge(schema_path):
    import jsonschema
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    validator = jsonschema.Draft7Validator(schema)

    def judge_all(texts):
        verdicts = []
        for text in texts:
            errors = [e.message for e in validator.iter_errors(tomllib.loads(text))]
            verdicts.append((not errors, "; ".join(errors)))
        return verdicts, ""
    return judge_all


def taplo_judge(schema_path, taplo_dir, scratch):
    taplo = os.path.join(taplo_dir, "node_modules", ".bin", "taplo")
    if not os.path.exists(taplo):
        npm = shutil.which("npm")
        if not npm:
            print("taplo: skipped, npm is not installed (install it, or @taplo/cli into %s)" % taplo_dir)
            sys.exit(SKIPPED)
        os.makedirs(taplo_dir, exist_ok=True)
        r = run([npm, "install", "--prefix", taplo_dir, "--no-audit", "--no-fund", "@taplo/cli"])
        if r.returncode != 0:
            print("taplo: skipped, npm install @taplo/cli failed:\n" + r.stderr.decode())
            sys.exit(SKIPPED)
    url = "file://" + os.path.abspath(schema_path)

    def judge_all(texts):
        # One run for all: each start of taplo takes about a second.
        paths = []
        for i, text in enumerate(texts):
            paths.append(os.path.join(scratch, "row-%d.toml" % i))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write(text)
        r = subprocess.run([taplo, "check", "--schema", url] + paths, capture_output=True)
        report = r.stderr.decode(errors="replace")
        refused = {p for p in paths if 'path="%s"' % p in report}
        if r.returncode != 0 and not refused:
            sys.exit("taplo failed:\n" + report[-2000:])
        return [(p not in refused, "see taplo's report above" if p in refused else "") for p in paths], report
    return judge_all


def readme_taplo_config(readme, schema_path):
    """The README's .taplo.toml, pointing at the schema under test."""
    text = open(readme, encoding="utf-8").read()
    start = text.index("    [[rule]]\n")
    block = text[start:text.index("\n\n", start)]
    config = "\n".join(l[4:] for l in block.splitlines()) + "\n"
    installed = "/usr/share/plixcfg/plix.schema.json"
    assert installed in config, config
    return config.replace(installed, os.path.abspath(schema_path))


def taplo_as_an_editor(taplo_dir, config, defaults, scratch):
    """Failures of taplo run in a folder with the README's .taplo.toml, no --schema."""
    folder = os.path.join(scratch, "editor")
    os.mkdir(folder)
    with open(os.path.join(folder, ".taplo.toml"), "w") as f:
        f.write(config)
    failures = []
    for text, takes in [(defaults, True), (defaults.replace("\nAnswerArea = 1\n", "\nAnswerArea = 500\n"), False)]:
        with open(os.path.join(folder, "plix.toml"), "w", encoding="utf-8") as f:
            f.write(text)
        r = subprocess.run([os.path.join(taplo_dir, "node_modules", ".bin", "taplo"), "check", "plix.toml"],
                           capture_output=True, cwd=folder)
        if (r.returncode == 0) != takes:
            failures.append("with the README's .taplo.toml, taplo %s %s" % (
                "refuses the defaults" if takes else "takes AnswerArea = 500", r.stderr.decode(errors="replace")))
    return failures


def main():
    mode, plixconf, schema_path, taplo_dir, readme = sys.argv[1:6]
    taplo_dir = os.path.abspath(taplo_dir)
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        judge_all = jsonschema_judge(schema_path) if mode == "jsonschema" else taplo_judge(schema_path, taplo_dir, scratch)
        exported = exported_texts(plixconf, scratch)
        folder = os.path.join(scratch, "door")
        os.mkdir(folder)
        assert run([plixconf, "-C", folder, "import"]).returncode == 0
        texts = list(exported.values()) + [text + "\n" for text, _, _ in ROWS]
        verdicts, report = judge_all(texts)
        for name, (ok, why) in zip(exported, verdicts):
            if not ok:
                failures.append("the exported text of %s is refused by the schema: %s" % (name, why))
        for (text, takes, beyond), (ok, why) in zip(ROWS, verdicts[len(exported):]):
            text += "\n"
            if plixconf_takes(plixconf, folder, text) != takes:
                failures.append("plixconf %s %r" % ("refuses" if takes else "takes", text))
            elif beyond and ok == takes:
                failures.append("marked beyond the schema (%s), but judged alike: %r" % (beyond, text))
            elif not beyond and ok != takes:
                failures.append("the schema %s %r, as plixconf does not: %s" % ("takes" if ok else "refuses", text, why))
        if mode == "taplo":
            failures += taplo_as_an_editor(taplo_dir, readme_taplo_config(readme, schema_path), exported["defaults"],
                                           scratch)
        if failures and report:
            print(report)
    for f in failures:
        print(f)
    print("%s: %d rows, %d beyond the schema, %d failures" % (mode, len(ROWS), sum(1 for r in ROWS if r[2]), len(failures)))
    sys.exit(1 if failures else 0)


main()
