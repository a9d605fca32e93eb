#!/usr/bin/env python3
"""The calendar export read by parsers that did not write it: python3-icalendar parses the file,
python3-dateutil expands each RRULE from its DTSTART over 2020 to 2040, and both are compared with
what calendar_expected computed from the announcement's own date rules (see CalendarExpected.cpp).

    check_calendar.py CALENDAR_EXPECTED [ARGUMENT...]

The arguments go to calendar_expected (--contacts: with the events of an address book).
"""

import base64
import collections
import datetime
import subprocess
import sys
import tempfile

import icalendar
from dateutil import rrule

FIRST = datetime.datetime(2020, 1, 1)
LAST = datetime.datetime(2040, 12, 31)

failures = []


def fail(message):
    failures.append(message)


def read_expected(path):
    stamp = version = None
    events = collections.defaultdict(list)
    left = set()
    with open(path, encoding="ascii") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "stamp":
                stamp = fields[1]
            elif fields[0] == "version":
                version = fields[1]
            elif fields[0] == "event":
                events[fields[1]].append(fields[2:])
            elif fields[0] == "left":
                left.add(fields[1])
    return stamp, version, events, left


def text_of(hex_text):
    return "" if hex_text == "-" else bytes.fromhex(hex_text).decode("utf-8")


def check_lines(data):
    """RFC 5545's form of the lines: CR LF at the end of each and nowhere else, at most 75 octets,
    UTF-8 throughout."""
    if not data.endswith(b"\r\n"):
        fail("the file does not end with CR LF")
    for number, line in enumerate(data[:-2].split(b"\r\n"), 1):
        if b"\r" in line or b"\n" in line:
            fail(f"line {number}: a CR or LF inside the line")
        if len(line) > 75:
            fail(f"line {number}: {len(line)} octets")
        try:
            line.decode("utf-8")
        except UnicodeDecodeError as error:
            fail(f"line {number}: not UTF-8: {error}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([tool, work, *sys.argv[2:]], check=True)
        with open(f"{work}/kalender.ics", "rb") as file:
            data = file.read()
        stamp, version, expected, left = read_expected(f"{work}/expected.txt")

    check_lines(data)
    calendar = icalendar.Calendar.from_ical(data)
    header = {
        "VERSION": "2.0",
        "PRODID": f"-//Jahresbote//Jahresbote {version}//DE",
        "CALSCALE": "GREGORIAN",
        "X-WR-CALNAME": "Jahresbote",
    }
    for name, value in header.items():
        if str(calendar.get(name)) != value:
            fail(f"{name} is {calendar.get(name)!r}, not {value!r}")

    seen = collections.Counter()
    uids = set()
    compared = 0
    for event in calendar.walk("VEVENT"):
        key = str(event.get("X-JAHRESBOTE-RECORD"))
        record = base64.b64decode(key)
        where = f"event {record[:80]!r}"
        if len(record) != 80:
            fail(f"{where}: the record has {len(record)} bytes")
        uid = str(event.get("UID"))
        if uid in uids:
            fail(f"{where}: UID {uid} twice")
        uids.add(uid)
        if key in left:
            fail(f"{where}: should have been left out")
            continue
        if key not in expected or seen[key] >= len(expected[key]):
            fail(f"{where}: not expected (so often)")
            continue
        first, year, days, summary, categories, *own_uid = expected[key][seen[key]]
        seen[key] += 1
        if own_uid and uid != text_of(own_uid[0]):
            fail(f"{where}: UID {uid!r}, not {text_of(own_uid[0])!r}")

        start = event.decoded("DTSTART")
        end = event.decoded("DTEND")
        if isinstance(start, datetime.datetime) or isinstance(end, datetime.datetime):
            fail(f"{where}: not all day: {start} to {end}")
            continue
        if start.isoformat() != first:
            fail(f"{where}: starts {start}, not {first}")
        if end != start + datetime.timedelta(days=1):
            fail(f"{where}: ends {end}")
        if event.decoded("DTSTAMP").strftime("%Y%m%dT%H%M%SZ") != stamp:
            fail(f"{where}: DTSTAMP {event.decoded('DTSTAMP')}")
        if str(event.get("TRANSP")) != "TRANSPARENT":
            fail(f"{where}: TRANSP {event.get('TRANSP')}")
        if str(event.get("SUMMARY", "")) != text_of(summary):
            fail(f"{where}: SUMMARY {str(event.get('SUMMARY', ''))!r}, not {text_of(summary)!r}")
        shown = event.get("CATEGORIES")
        shown = [str(c) for c in shown.cats] if shown is not None else []
        wanted = text_of(categories).split(",") if categories != "-" else []
        if shown != wanted:
            fail(f"{where}: CATEGORIES {shown}, not {wanted}")
        unknown = str(event.get("X-JAHRESBOTE-UNKNOWN-YEAR", "")) == "1"
        if unknown != (year == "unknown"):
            fail(f"{where}: X-JAHRESBOTE-UNKNOWN-YEAR {unknown}, the year {year}")

        rule = event.get("RRULE").to_ical().decode("ascii")
        occurrences = rrule.rrulestr(rule, dtstart=datetime.datetime.combine(start, datetime.time()))
        got = [day.date() for day in occurrences.between(FIRST, LAST, inc=True)]
        want = [] if days == "-" else days.split(",")
        if [day.isoformat() for day in got] != [day.split(":")[0] for day in want]:
            fail(f"{where}: RRULE {rule} from {start} gives {[d.isoformat() for d in got][:6]}, "
                 f"the announcement {want[:6]} (the first six)")
            continue
        for day, text in zip(got, want):
            if ":" in text and day.year - start.year != int(text.split(":")[1]):
                fail(f"{where}: age {day.year - start.year} on {day}, announced {text}")
        compared += len(got)

    for key, rows in expected.items():
        if seen[key] != len(rows):
            fail(f"record {base64.b64decode(key)!r}: {seen[key]} events, expected {len(rows)}")
    if compared < 2000:
        fail(f"only {compared} days compared")

    for message in failures[:50]:
        print("FAIL:", message)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print(f"{sum(seen.values())} events and {compared} days as the announcement names them; "
          f"{len(left)} left out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
