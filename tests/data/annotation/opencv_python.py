#!/usr/bin/python3
# Writes opencv_python.yml with OpenCV's own file storage (Debian's python3-opencv), as a second
# opinion on the annotation reader. The storage cannot put a sequence at the root, so the items
# are written under a key whose line is then taken out, with its indent.
#   /usr/bin/python3 tests/data/annotation/opencv_python.py
import os
import cv2

LABELS = ["plain words", "42", 'say "hi"\\', "", "it's", "a: b", "#x", "-3", "[x]", "  lead",
          "tab\tx", "\u00e9t\u00e9", "\x07bell", "'quoted'", "trailing  ", "!bang", "x, y", "{z}",
          "- dash", "1.5", "null", "a\\b", ":x", "e5", "ok\n"]


def flow(fs, name, values):
    fs.startWriteStruct(name, cv2.FILE_NODE_SEQ | cv2.FILE_NODE_FLOW)
    for v in values:
        fs.write("", v)
    fs.endWriteStruct()


fs = cv2.FileStorage(".yml", cv2.FILE_STORAGE_WRITE | cv2.FILE_STORAGE_MEMORY)
fs.startWriteStruct("images", cv2.FILE_NODE_SEQ)

fs.startWriteStruct("", cv2.FILE_NODE_MAP)
fs.startWriteStruct("cnt", cv2.FILE_NODE_SEQ)
fs.startWriteStruct("", cv2.FILE_NODE_MAP | cv2.FILE_NODE_FLOW)
fs.write("id", 13160664)
flow(fs, "vtx", [10, 11, 40, 11, 40, 30])
fs.endWriteStruct()
fs.startWriteStruct("", cv2.FILE_NODE_MAP)
fs.write("id", 12.5)
flow(fs, "vtx", [v * 1000 - 7 for v in range(40)])
fs.endWriteStruct()
fs.startWriteStruct("", cv2.FILE_NODE_MAP | cv2.FILE_NODE_FLOW)
fs.write("id", -7)
flow(fs, "vtx", [1, 2, 3])
fs.endWriteStruct()
fs.endWriteStruct()
fs.startWriteStruct("lab", cv2.FILE_NODE_SEQ)
for i, text in enumerate(LABELS):
    fs.startWriteStruct("", cv2.FILE_NODE_SEQ | cv2.FILE_NODE_FLOW)
    fs.write("", i)
    fs.write("", -i)
    fs.write("", text)
    fs.endWriteStruct()
fs.endWriteStruct()
fs.endWriteStruct()

fs.startWriteStruct("", cv2.FILE_NODE_MAP)
fs.startWriteStruct("cnt", cv2.FILE_NODE_SEQ)
fs.endWriteStruct()
fs.endWriteStruct()

fs.startWriteStruct("", cv2.FILE_NODE_MAP)
fs.startWriteStruct("cnt", cv2.FILE_NODE_SEQ)
fs.startWriteStruct("", cv2.FILE_NODE_MAP)
fs.write("id", 13.5)
flow(fs, "vtx", [0, 0, 99, 0, 99, 99])
fs.endWriteStruct()
fs.endWriteStruct()
fs.startWriteStruct("lab", cv2.FILE_NODE_SEQ)
flow(fs, "", [5, 6, "only"])
fs.endWriteStruct()
fs.endWriteStruct()

fs.endWriteStruct()
lines = []
for line in fs.releaseAndGetString().splitlines():
    if line != "images:":
        lines.append(line[3:] if line.startswith("   ") else line)
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "opencv_python.yml"), "w") as out:
    out.write("\n".join(lines) + "\n")
