"""How long each group of the suite took, slowest first, from ctest's JUnit file: each ctest
test named in lower case is a group of its own (desktop.lookup, lint.tidy, windows.wine); the
unit tests, GoogleTest's Suite.Case names, are one group."""
import sys
import xml.etree.ElementTree as ElementTree


def groups(path):
    found = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = case.get("name", "")
        group = name if name[:1].islower() else "unit"
        seconds, count, failed = found.get(group, (0.0, 0, 0))
        found[group] = (seconds + float(case.get("time") or 0), count + 1,
                        failed + (case.find("failure") is not None))
    return found


def main():
    found = groups(sys.argv[1])
    print("\nTime per group, slowest first:")
    for group, (seconds, count, failed) in sorted(found.items(), key=lambda g: -g[1][0]):
        name = f"{group} ({count} tests)" if count > 1 else group
        print(f"  {seconds:8.1f} s  {name}{'  FAILED' if failed else ''}")


if __name__ == "__main__":
    main()
