"""Runs a program where unprivileged user namespaces are refused, as on a hardened kernel or
under Ubuntu's AppArmor rule, without touching the machine's own settings: in a user namespace
of its own (the caller's uid and gid mapped to themselves), whose limit of nested namespaces
is set to 0. Only this process may set that limit (the namespace's capabilities go at exec),
so the limit is written here, then the program takes this process's place.

    python3 no_user_namespaces.py PROGRAM [ARGUMENT...]"""
import ctypes
import os
import sys

CLONE_NEWUSER = 0x10000000


def refuse_user_namespaces():
    uid, gid = os.geteuid(), os.getegid()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWUSER) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWUSER)")
    for path, text in (("/proc/self/setgroups", "deny"), ("/proc/self/uid_map", f"{uid} {uid} 1"),
                       ("/proc/self/gid_map", f"{gid} {gid} 1"),
                       ("/proc/sys/user/max_user_namespaces", "0")):
        with open(path, "w") as f:
            f.write(text)


if __name__ == "__main__":
    refuse_user_namespaces()
    os.execv(sys.argv[1], sys.argv[1:])
