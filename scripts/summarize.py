"""Adds up the results of every test run: GoogleTest cases from their XML reports, other
tests by their meson result, checks outside meson from their TAP report. Prints a line per
failure and then 'N passed, N failed'."""
import hashlib
import json
import os
import re
import sys
import xml.etree.ElementTree as ET


def gtest_counts(xml_path):
    passed = failed = skipped = 0
    failures = []
    for case in ET.parse(xml_path).getroot().iter("testcase"):
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.find("failure") is not None:
            failed += 1
            failures.append(name)
        elif case.get("result") == "skipped" or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped, failures


def report_name(cmd):
    """The GoogleTest report of a command, named as scripts/with-services names it."""
    name = os.path.basename(cmd[0])
    if len(cmd) > 1:
        args = b"".join(a.encode() + b"\0" for a in cmd[1:])
        name += "." + hashlib.md5(args).hexdigest()[:8]
    return name + ".xml"


def tap_counts(path, build):
    """A TAP report: a line per check after the plan's "1..N"; a check that never reported
    counts as failed."""
    passed = failed = skipped = 0
    failures = []
    planned = None
    with open(path) as f:
        for line in f:
            plan = re.match(r"1\.\.(\d+)", line)
            if plan:
                planned = int(plan.group(1))
            elif line.startswith("not ok"):
                failed += 1
                failures.append(f"{build}: {line[len('not ok'):].strip()}")
            elif line.startswith("ok"):
                if re.search(r"#\s*skip", line, re.IGNORECASE):
                    skipped += 1
                else:
                    passed += 1
    missing = (planned or 1) - (passed + failed + skipped)
    if missing > 0:
        failed += missing
        failures.append(f"{build}: {missing} checks did not report")
    return passed, failed, skipped, failures


def summarize_build(artifacts, build):
    status = os.path.join(artifacts, f"{build}.status")
    if os.path.exists(status):
        return 0, 1, 0, [f"{build}: build failed"]
    tap = os.path.join(artifacts, f"{build}.tap")
    if os.path.exists(tap):
        return tap_counts(tap, build)
    log = os.path.join(artifacts, f"{build}.testlog.json")
    if not os.path.exists(log):
        return 0, 1, 0, [f"{build}: no test log"]
    passed = failed = skipped = 0
    failures = []
    with open(log) as f:
        results = [json.loads(line) for line in f if line.strip()]
    for r in results:
        ok = r["result"] in ("OK", "EXPECTEDFAIL")
        cmd = [c for c in (r.get("command") or r.get("cmd") or [])
               if os.path.basename(c) != "with-services"]
        xml = os.path.join(artifacts, build, report_name(cmd) if cmd else r["name"] + ".xml")
        if os.path.exists(xml):
            p, fl, s, names = gtest_counts(xml)
            passed, skipped = passed + p, skipped + s
            failed += fl
            failures += [f"{build}: {n}" for n in names]
            if not ok and fl == 0:
                failed += 1
                failures.append(f"{build}: {r['name']} ({r['result']})")
        elif r["result"] == "SKIP":
            skipped += 1
        elif ok:
            passed += 1
        else:
            failed += 1
            failures.append(f"{build}: {r['name']} ({r['result']})")
    if not results:
        failed += 1
        failures.append(f"{build}: ran no test")
    return passed, failed, skipped, failures


def main():
    artifacts, builds = sys.argv[1], sys.argv[2:]
    total = [0, 0, 0]
    all_failures = []
    for build in builds:
        p, f, s, names = summarize_build(artifacts, build)
        print(f"{build}: {p} passed, {f} failed, {s} skipped")
        total = [total[0] + p, total[1] + f, total[2] + s]
        all_failures += names
    for name in all_failures:
        print(f"FAILED {name}")
    print(f"{total[0]} passed, {total[1]} failed, {total[2]} skipped")
    return 1 if total[1] else 0


if __name__ == "__main__":
    sys.exit(main())
