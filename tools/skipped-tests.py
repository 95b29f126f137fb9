#!/usr/bin/env python3
"""Lists, one a line with the reason it gave, every test of a ctest JUnit file that did not run: skipped by its
return code (the scripts' 77) or by Google Test's GTEST_SKIP. Disabled tests are left out. Usage:
skipped-tests.py RESULTS.xml"""
import sys
import xml.etree.ElementTree as ElementTree


def reasons(case):
    lines = (case.findtext("system-out") or "").splitlines()
    # Google Test prints "<file>:<line>: Skipped" and then the message; the scripts print "SKIPPED: <why>".
    found = [lines[i + 1].strip() for i, line in enumerate(lines[:-1]) if line.endswith(": Skipped")]
    found += [line.strip() for line in lines if line.startswith("SKIPPED")]
    if not found and case.find("skipped") is not None:
        found = [case.find("skipped").get("message", "")]
    return "; ".join(found) or "not run"


def main():
    for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
        if case.get("status") == "notrun":
            print(f"  {case.get('name')}: {reasons(case)}")


if __name__ == "__main__":
    main()
