#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: records for the screens,
key scripts for the whole program, terminal input for the key decoder.
Key codes are read from src/pc/keys.h, so the scripts follow it."""
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parent
KEYS_H = ROOT.parent / "src" / "pc" / "keys.h"


def key_codes():
    codes, value = {}, None
    body = KEYS_H.read_text().split("enum : Key {", 1)[1].split("};", 1)[0]
    for line in body.splitlines():
        m = re.match(r"\s*(Key\w+)(?:\s*=\s*(\d+))?,", line)
        if not m:
            continue
        value = int(m.group(2)) if m.group(2) else value + 1
        codes[m.group(1)] = value
    return codes


K = key_codes()

# Offsets of the 4652-byte record.
QUESTION, ALLOW_BLANK, ANSWER_LENGTH = 0, 2560, 2570
NEW_USER_SCREEN, RA_CONFIG_PATH, ANSWER_PATH, ORIGIN = 2590, 2846, 3102, 3358
ANSWER_AREA, FLAG_SET, FLAG_NUMBER, NEW_USER_AREA = 3614, 3616, 3872, 4128
BACK, FORE, ANSWER_COLOUR, HIGH_BACK, ALLOW_CANCEL, HIGH_FORE, SECURITY = (
    4130, 4132, 4134, 4136, 4138, 4394, 4396)
SIZE = 4652


def put_text(rec, at, text):
    data = text if isinstance(text, bytes) else text.encode("cp437")
    rec[at] = len(data)
    rec[at + 1:at + 1 + len(data)] = data


def put_int(rec, at, value):
    rec[at:at + 2] = struct.pack("<h", value)


def default_record():
    rec = bytearray(SIZE)
    questions = ["What is your Name", "What is your Age", "What is your Bus. Phone ##",
                 "What is your Home Phone ##", "What are your Interests", "How did you find this Bbs",
                 "What is your Postal Address", "Are you employed or a Student",
                 "What do you like about bbs's", "Which Computer do you use"]
    for i, (q, length) in enumerate(zip(questions, [44, 3, 14, 14, 44, 44, 44, 8, 44, 15])):
        put_text(rec, QUESTION + 256 * i, q.ljust(30) + ":")
        put_int(rec, ANSWER_LENGTH + 2 * i, length)
    put_text(rec, RA_CONFIG_PATH, "C:\\RA\\")
    put_text(rec, ANSWER_PATH, "C:\\RA\\PLIX\\")
    put_text(rec, ORIGIN, b"Plix User v1.0 \xfa User Questionnaire")
    for at, v in [(ANSWER_AREA, 1), (NEW_USER_AREA, 1), (BACK, 1), (FORE, 11), (ANSWER_COLOUR, 15),
                  (HIGH_BACK, 7), (HIGH_FORE, 0)]:
        put_int(rec, at, v)
    put_text(rec, ALLOW_CANCEL, "No")
    put_text(rec, SECURITY, "10")
    return rec


def extreme_record():
    """Every text 255 bytes of every code, flags 2..255, integers at their ends."""
    rec = bytearray(SIZE)
    texts = [QUESTION + 256 * i for i in range(10)] + [NEW_USER_SCREEN, RA_CONFIG_PATH, ANSWER_PATH, ORIGIN,
                                                       FLAG_SET, FLAG_NUMBER, ALLOW_CANCEL, SECURITY]
    for n, at in enumerate(texts):
        put_text(rec, at, bytes((n * 17 + j) % 256 for j in range(255)))
    rec[ALLOW_BLANK:ALLOW_BLANK + 10] = bytes([2, 255, 1, 0, 128, 3, 254, 2, 255, 7])
    for i, v in enumerate([-32768, 32767, -1, 0, 76, -76, 255, -255, 32767, -32768]):
        put_int(rec, ANSWER_LENGTH + 2 * i, v)
    for at, v in [(ANSWER_AREA, -32768), (NEW_USER_AREA, 32767), (BACK, -1), (FORE, 32767),
                  (ANSWER_COLOUR, -32768), (HIGH_BACK, 16), (HIGH_FORE, -16)]:
        put_int(rec, at, v)
    return rec


def edge_record():
    """Values just inside and just outside what the editors keep."""
    rec = default_record()
    put_text(rec, QUESTION, "Q" * 75)
    put_int(rec, ANSWER_LENGTH, 1)
    put_text(rec, QUESTION + 256, "Q" * 80)
    put_text(rec, QUESTION + 512, "")
    put_int(rec, ANSWER_LENGTH + 4, 99)
    put_text(rec, RA_CONFIG_PATH, "P" * 24)
    put_text(rec, NEW_USER_SCREEN, "S" * 81)
    put_text(rec, ANSWER_PATH, "A" * 25)
    put_text(rec, ORIGIN, "O" * 61)
    put_text(rec, FLAG_SET, "AB")
    put_text(rec, FLAG_NUMBER, "08")
    put_text(rec, ALLOW_CANCEL, "yEs")
    put_text(rec, SECURITY, "64001")
    put_int(rec, ANSWER_AREA, 0)
    put_int(rec, NEW_USER_AREA, 201)
    put_int(rec, HIGH_BACK, 12)
    put_int(rec, FORE, 16)
    return rec


def keys(*parts):
    out = bytearray()
    for p in parts:
        out += p.encode("latin-1") if isinstance(p, str) else bytes(p if isinstance(p, list) else [p])
    return bytes(out)


ESC, ENTER, DOWN, END, F10 = 27, 13, K["KeyDown"], K["KeyEnd"], K["KeyF10"]
TICK, MOUSE_MOVE, MOUSE_LEFT = 0xF7, 0xF8, 0xF9  # the program target's event bytes

# Every screen, with edits the editors must tidy, then No at exit.
VISIT_ALL = keys(
    "1", "A", F10, "J", "Hello there", DOWN, "99", DOWN, "yes", F10, "C", K["KeyAltE"], "y", ESC, "K",
    "2", DOWN, DOWN, DOWN, "e", DOWN, "9", DOWN, "y", DOWN, "0", F10,
    "3", "1", "4", ENTER, "4", ESC, "6", "x", "7",
    "4", "201", ENTER, "x", "0", ENTER,
    "5", K["KeyHome"], "New ", ENTER,
    "6", ESC, TICK,
    "7", "N")
# The system form typed in full, then Enter at exit (keep).
SYSTEM_FULL = keys(
    "2", "c:\\ra\\", DOWN, "welcome.ans", DOWN, "c:\\logs\\", DOWN, "b", DOWN, "8", DOWN, "Yes", DOWN, "00007",
    F10, "2", K["KeyDel"], F10, "7", ENTER)
# Long stored texts edited in insert mode at their ends, in both forms and the origin line.
LONG_TEXTS = keys(
    "2", K["KeyIns"], K["KeyEnd"], "X" * 30, K["KeyCtrlLeft"], K["KeyCtrlRight"], K["KeyHome"], K["KeyDel"],
    K["KeyBackspace"], DOWN, K["KeyEnd"], "Y" * 5, K["KeyAltD"], DOWN, K["KeyShiftTab"], F10,
    "1", "A", K["KeyIns"], K["KeyEnd"], "Z" * 45, DOWN, K["KeyEnd"], "-", F10, "K",
    "5", K["KeyEnd"], K["KeyIns"], "W" * 70, ENTER, "7", ENTER)
# The mouse: moves down the main menu, a click, the right button to leave menus.
MOUSE = keys(MOUSE_MOVE, 40, 10, MOUSE_MOVE, 40, 11, MOUSE_MOVE, 40, 12, MOUSE_LEFT, 40, 12,
             F10, 0xFA, 1, 1, MOUSE_MOVE, 60, 12, ENTER, "1", ESC, ENTER, "7", ESC, "7", ENTER)

# Terminal input for the decoder (0xF0 a time-out, 0xF1 a library key code in
# two bytes, 0xF2 a wide character in three); the reader reads the same bytes
# as threshold, peek mask, keys, mouse events (0xE0..0xEF) and waits.
TIMEOUT = b"\xf0"


def code(n):
    return b"\xf1" + struct.pack("<H", n)


KEY_SEQUENCES = (b"\x1b[A\x1b[B\x1bOC\x1bOD\x1b[1~\x1b[4~\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[Z"
                 b"\x1bOP\x1b[15~\x1b[21~\x1b[[A\x1b[1;5D\x1b[1;5C\x1bOd" + TIMEOUT)
ESC_AND_ALT = b"\x1b" + TIMEOUT + b"\x1bd\x1bE\x1bx\x1b\x1b[A\x1b[" + TIMEOUT + b"\x1b[99;99;99z\x1bO" + TIMEOUT
LIBRARY_CODES = (code(259) + code(264 + 10) + code(353) + code(409) + code(410) + b"\x1b" + code(409) +
                 code(0x4000 + K["KeyCtrlLeft"]) + code(65535) + b"\xf2\x41\x20\x00" + b"\xf2\xff\xff\xff")
READER = (b"\x02\x55" + b"ab\x0d" + b"\xe0\x28\x00\x0c\x00" + b"\xe0\x28\x00\x0b\x00" + b"\xe0\x2c\x00\x0b\x00"
          + b"\xe1\x01\x00\x01\x00\xe3\x00\x00\x00\x00\xe2\xff\x7f\x00\x80" + b"\xf0\x00" + bytes([K["KeyF10"]]))

SEEDS = {
    "screens": {"default": default_record(), "extreme": extreme_record(), "edge": edge_record(), "short": b"\x05"},
    "program": {
        "visit_all": b"\x00" + VISIT_ALL,
        "system_full": b"\x00" + SYSTEM_FULL,
        "mouse": b"\x02" + MOUSE,
        "exit_at_once": b"\x00" + keys("7", ENTER),
        "extreme_record": b"\x01" + VISIT_ALL + extreme_record(),
        "edge_record": b"\x01" + VISIT_ALL + edge_record(),
        "long_texts": b"\x01" + LONG_TEXTS + extreme_record(),
    },
    "keys": {"sequences": KEY_SEQUENCES, "esc_and_alt": ESC_AND_ALT, "library_codes": LIBRARY_CODES,
             "reader": READER},
}

for target, seeds in SEEDS.items():
    folder = ROOT / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(bytes(data))
