#!/usr/bin/env python3
"""Makes an empty Maildir tree of many folders for store_bench --folders.

    make_maildir_tree.py ROOT [--folders N] [--layout verbatim|maildirpp]

verbatim: INBOX plus N folders as nested directories, ten children a level ("F3/F31/F312");
maildirpp: the root is the Inbox and the same folders are ".F3.F31.F312".
"""
import argparse
import os


def names(count):
    """Folder paths as lists of levels, parents before children, ten children a level."""
    out, queue = [], [[]]
    while queue and len(out) < count:
        parent = queue.pop(0)
        for i in range(10):
            if len(out) >= count:
                break
            path = parent + [f"F{''.join(p[1:] for p in parent[-1:])}{i}"]
            out.append(path)
            queue.append(path)
    return out


def make_maildir(path):
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(path, sub), exist_ok=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--folders", type=int, default=10000)
    parser.add_argument("--layout", choices=["verbatim", "maildirpp"], default="verbatim")
    args = parser.parse_args()
    if args.layout == "verbatim":
        make_maildir(os.path.join(args.root, "INBOX"))
        for levels in names(args.folders):
            make_maildir(os.path.join(args.root, *levels))
    else:
        make_maildir(args.root)
        for levels in names(args.folders):
            make_maildir(os.path.join(args.root, "." + ".".join(levels)))


if __name__ == "__main__":
    main()
