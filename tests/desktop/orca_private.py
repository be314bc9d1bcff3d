"""Starts Orca as /usr/bin/orca does, minus that launcher's look for other Orcas of the same
user (`pgrep -u UID -x orca`, Orca 43 to 48): without --replace it refuses to start beside
one, and with --replace it kills every one on the machine, a screen reader the developer runs
for real among them. This one meets no other Orca: it speaks only on its own session's buses,
and its process is not named orca, so no other launcher's --replace ends it either.

Usage: /usr/bin/python3 orca_private.py DEBUG_FILE"""
import sys


def main():
    debug_file = sys.argv[1]
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    # Line by line, so that what Orca said is in the file as soon as it has said it.
    debug.debugFile = open(debug_file, "w", buffering=1)
    from orca import orca, settings_manager
    if hasattr(settings_manager, "get_manager"):  # Orca 46 and later
        manager = settings_manager.get_manager()
        prefs_dir = manager.get_prefs_dir
    else:  # Orca 43
        manager = settings_manager.getManager()
        prefs_dir = manager.getPrefsDir
    manager.activate(None, {})
    # Where orca-customizations.py is imported from.
    sys.path.insert(0, prefs_dir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(main())
