"""Prints the ELF files (shared objects, executables, objects) and static
archives under the given folders, one path a line, each file once: a file
reached through several paths or hard links is printed by its first path.
Symbolic links are not followed; a file is recognised by its first bytes
("\\x7fELF" or "!<arch>\\n"), so no other file is opened twice or read
further."""
import os
import stat
import sys

MAGIC = (b"\x7fELF", b"!<arch>\n")


def walk(top, seen, out):
    stack = [top]
    while stack:
        d = stack.pop()
        try:
            it = os.scandir(d)
        except OSError:
            continue
        with it:
            for e in it:
                try:
                    if e.is_dir(follow_symlinks=False):
                        stack.append(e.path)
                        continue
                    if not e.is_file(follow_symlinks=False):
                        continue
                    st = e.stat(follow_symlinks=False)
                except OSError:
                    continue
                if st.st_size < 64 or (st.st_dev, st.st_ino) in seen:
                    continue
                seen.add((st.st_dev, st.st_ino))
                try:
                    with open(e.path, "rb") as f:
                        head = f.read(8)
                except OSError:
                    continue
                if head.startswith(MAGIC[0]) or head == MAGIC[1]:
                    out.write(e.path + "\n")


def main():
    seen = set()
    out = sys.stdout
    for top in sys.argv[1:]:
        if os.path.isdir(top):
            walk(top, seen, out)


if __name__ == "__main__":
    main()
