#!/usr/bin/python3
"""The Windows zip as a sysop gets it: its short README.txt (CR LF), the
programs' version resources and manifests read back with windres, and
plixcfg.exe --help naming README.txt."""
import argparse, os, re, subprocess, sys, tempfile, zipfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def main():
    p = argparse.ArgumentParser()
    for a in ("--version", "--windres", "--cpack", "--build", "--wine"):
        p.add_argument(a, required=True)
    args = p.parse_args()
    commas = ", ".join(args.version.split(".") + ["0"])
    for program in ("plixcfg", "plixconf"):
        rc = subprocess.run([args.windres, "-i", os.path.join(args.build, program + ".exe"), "-J", "coff", "-O", "rc"],
                            capture_output=True, text=True).stdout
        check("FILEVERSION %s" % commas in rc and "PRODUCTVERSION %s" % commas in rc,
              "%s: the version resource carries %s" % (program, args.version))
        check('VALUE "ProductVersion", "%s"' % args.version in rc and
              re.search(r'VALUE "FileDescription", "%s - [^"]+"' % program, rc) is not None and
              'VALUE "OriginalFilename", "%s.exe"' % program in rc, "%s: its product and description" % program)
        check('name=""%s"" version=""%s.0""' % (program, args.version) in rc,
              "%s: the manifest made from the same version" % program)
    env = dict(os.environ, WINEDEBUG="-all")
    help_text = subprocess.run([args.wine, os.path.join(args.build, "plixcfg.exe"), "--help"], capture_output=True,
                               text=True, env=env).stdout
    print(help_text, end="")
    check("README.txt beside plixcfg.exe" in help_text and "man plixcfg" not in help_text,
          "--help names README.txt, not man")
    with tempfile.TemporaryDirectory() as out:
        made = subprocess.run([args.cpack, "-G", "ZIP", "-B", out, "--config",
                               os.path.join(args.build, "CPackConfig.cmake")], capture_output=True, text=True)
        check(made.returncode == 0, "cpack made the zip: " + made.stdout[-500:] + made.stderr[-500:])
        zips = [f for f in os.listdir(out) if f.endswith(".zip")]
        check(len(zips) == 1, "one zip: %s" % zips)
        if len(zips) != 1:
            return 1
        path = os.path.join(out, zips[0])
        print("zip %s: %d bytes" % (zips[0], os.path.getsize(path)))
        with zipfile.ZipFile(path) as z:
            names = {os.path.basename(n): n for n in z.namelist()}
            check({"plixcfg.exe", "plixconf.exe", "README.txt"} <= set(names), "the zip's files: %s" % sorted(names))
            readme = z.read(names["README.txt"]) if "README.txt" in names else b""
    print("README.txt: %d bytes" % len(readme))
    check(0 < len(readme) < 4096, "README.txt is short")
    check(b"\r\n" in readme and b"\n" not in readme.replace(b"\r\n", b""), "README.txt ends its lines with CR LF")
    text = readme.decode("utf-8", "replace")
    check("README.md" in text and "door's folder" in text and "differs from Linux" in text,
          "README.txt says how to run, what differs and where the whole manual is")
    check("plixcfg -C " in text and "plixconf -C " in text, "README.txt shows -C for both programs")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
