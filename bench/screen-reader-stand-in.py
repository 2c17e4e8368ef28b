#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does: for every object,
# window and focus event of every application. Applications only send the
# events that some listener has asked for, so without a listener the bridge
# costs next to nothing and a benchmark of it would tell nothing. Reads the
# name and role of each event's source, as a screen reader must before it
# can say anything, and prints how many events came when it is ended.
import collections
import signal
import sys

import pyatspi

counts = {"events": 0, "queried": 0}
kinds = collections.Counter()


def on_event(event):
    counts["events"] += 1
    kinds[str(event.type)] += 1
    try:
        source = event.source
        if source is not None:
            source.name
            source.getRole()
            counts["queried"] += 1
    except Exception:
        # A source may be gone before it is asked; a screen reader skips it too.
        pass


def stop(*_):
    most = ", ".join(f"{kind} {n}" for kind, n in kinds.most_common(6))
    print(f"screen reader stand-in: {counts['events']} events, {counts['queried']} sources read; {most}", flush=True)
    pyatspi.Registry.stop()


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)
pyatspi.Registry.registerEventListener(on_event, "object", "window", "focus")
print("screen reader stand-in: listening", flush=True)
pyatspi.Registry.start()
sys.exit(0)
