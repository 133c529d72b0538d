#!/usr/bin/env python3
"""Writes the day, minute and tick files the fixture serves, unpacked, for a set of service clocks.

    python3 dumpfiles.py FOLDER [--seed 1] [--scale 0]

One file per share and clock, named <clock>_<market><code>.<day|min|fbs>, with a line per clock in
FOLDER/clocks.txt (epoch seconds): the client's record checks must take every one of them. Each
share is written at every fourth clock, in turn (--every 1 writes all at all), which keeps a run
short while every share and every clock is met.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fixture  # noqa: E402
import marketdata  # noqa: E402

# Beijing clocks around a trading day and a week: before the open, the opening call, the first
# minute, the morning, the lunch break, the afternoon, the close and after it, a Saturday, a Monday
# morning and the first day after a holiday.
CLOCKS = ["2026-12-11 08:00", "2026-12-11 09:20", "2026-12-11 09:31", "2026-12-11 10:47", "2026-12-11 12:10",
          "2026-12-11 13:01", "2026-12-11 14:59", "2026-12-11 15:00", "2026-12-11 22:30", "2026-12-12 10:00",
          "2026-12-14 09:45", "2026-10-09 10:00", "2027-01-04 15:00"]


def main(argv=None):
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--scale", type=int, default=0)
    p.add_argument("--every", type=int, default=4)
    a = p.parse_args(argv)
    os.makedirs(a.folder, exist_ok=True)
    clocks = [fixture.parse_now(c) for c in CLOCKS]
    data = marketdata.MarketData(a.seed, clocks[0], a.scale)
    for k, now in enumerate(clocks):
        data.set_now(now)
        for i, s in enumerate(data.stocks):
            if i % a.every != k % a.every:
                continue
            stem = os.path.join(a.folder, "%d_%s%s" % (now, s.market, s.code))
            for ext, body in ((".day", data.day_file(s)), (".min", data.min_file(s)), (".fbs", data.tick_file(s))):
                with open(stem + ext, "wb") as f:
                    f.write(body)
    with open(os.path.join(a.folder, "clocks.txt"), "w") as f:
        f.write("".join("%d\n" % c for c in clocks))
    return 0


if __name__ == "__main__":
    sys.exit(main())
