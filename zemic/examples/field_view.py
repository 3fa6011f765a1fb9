#!/usr/bin/env python3
"""An example field view: the smallest program that shows plant equipment through libzemic.

It loads the library, connects to the engine, waits for the download, looks up a pump (switch),
a manual operator, a gauge and a regulator by name, and then once a second refreshes and prints
their values. With --operate it starts the pump, and stops it again a few seconds later.
It ends on Ctrl-C, on SIGTERM (the trainee station stops the exercise) or after --seconds.

    field_view.py [HOST PORT] [--library PATH] [--seconds N] [--operate]
                  [--pump XS101] [--manual HC101] [--gauge LI100] [--regulator FIC101]

Python 3 standard library only. The library is found by --library, else $ZEMIC_LIBRARY, else
../lib/libzemic.so beside this script's folder (the build tree's bin/ and lib/).
"""

import argparse
import ctypes
import os
import signal
import sys
import time

# Station message codes of the switch operations (the engine's table).
SWITCH_ON = 400
SWITCH_OFF = 401


def load_library(path):
    lib = ctypes.CDLL(path)
    signatures = {
        "InitSocket": (ctypes.c_bool, [ctypes.c_char_p, ctypes.c_int]),
        "ExitSocket": (ctypes.c_int, []),
        "GetPumpNo": (ctypes.c_int, [ctypes.c_char_p]),
        "GetManuNo": (ctypes.c_int, [ctypes.c_char_p]),
        "GetGaugNo": (ctypes.c_int, [ctypes.c_char_p]),
        "GetRegNo": (ctypes.c_int, [ctypes.c_char_p]),
        "GetPumpOpen": (ctypes.c_uint8, [ctypes.c_int]),
        "GetManuOpen": (ctypes.c_float, [ctypes.c_int]),
        "GetGaugPV": (ctypes.c_float, [ctypes.c_int]),
        "GetRegPV": (ctypes.c_float, [ctypes.c_int]),
        "IsDataInitialized": (ctypes.c_bool, []),
        "RefreshData": (None, []),
        "SendIPMessage": (ctypes.c_bool, [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_float]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


def default_library():
    if os.environ.get("ZEMIC_LIBRARY"):
        return os.environ["ZEMIC_LIBRARY"]
    here = os.path.dirname(os.path.realpath(__file__))
    return os.path.join(here, "..", "lib", "libzemic.so")


def main():
    parser = argparse.ArgumentParser(description="An example field view over libzemic.")
    parser.add_argument("host", nargs="?", default="", help="engine host (empty: ask)")
    parser.add_argument("port", nargs="?", type=int, default=0, help="engine port (0: ask)")
    parser.add_argument("--library", default=default_library())
    parser.add_argument("--seconds", type=float, default=0, help="stop after this long (0: never)")
    parser.add_argument("--operate", action="store_true", help="start the pump, then stop it")
    parser.add_argument("--pump", default="XS101")
    parser.add_argument("--manual", default="HC101")
    parser.add_argument("--gauge", default="LI100")
    parser.add_argument("--regulator", default="FIC101")
    args = parser.parse_args()

    zemic = load_library(args.library)
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))

    # An empty host or port 0 makes the library ask (its dialog, or the terminal).
    if not zemic.InitSocket(args.host.encode("gbk"), args.port):
        print("field view: could not connect", file=sys.stderr)
        return 1
    started = time.monotonic()
    try:
        # The library has no thread of its own: every call handles what has arrived.
        while not zemic.IsDataInitialized():
            if stopping or (args.seconds and time.monotonic() - started > args.seconds):
                return 1
            time.sleep(0.01)

        pump = zemic.GetPumpNo(args.pump.encode("gbk"))
        manual = zemic.GetManuNo(args.manual.encode("gbk"))
        gauge = zemic.GetGaugNo(args.gauge.encode("gbk"))
        regulator = zemic.GetRegNo(args.regulator.encode("gbk"))
        print(f"field view: {args.pump}={pump} {args.manual}={manual} "
              f"{args.gauge}={gauge} {args.regulator}={regulator}", flush=True)

        tick = 0
        while not stopping:
            if args.seconds and time.monotonic() - started > args.seconds:
                break
            if args.operate and tick == 1 and pump:
                zemic.SendIPMessage(0, SWITCH_ON, pump, 0.0)
                print(f"field view: {args.pump} on", flush=True)
            if args.operate and tick == 4 and pump:
                zemic.SendIPMessage(0, SWITCH_OFF, pump, 0.0)
                print(f"field view: {args.pump} off", flush=True)
            zemic.RefreshData()
            # Give the answer a moment, then read the local copy.
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline and not stopping:
                zemic.IsDataInitialized()
                time.sleep(0.02)
            print(f"{args.pump} {zemic.GetPumpOpen(pump)}  "
                  f"{args.manual} {zemic.GetManuOpen(manual):.3f}  "
                  f"{args.gauge} {zemic.GetGaugPV(gauge):.3f}  "
                  f"{args.regulator} {zemic.GetRegPV(regulator):.3f}", flush=True)
            tick += 1
    except KeyboardInterrupt:
        pass
    finally:
        zemic.ExitSocket()
    return 0


if __name__ == "__main__":
    sys.exit(main())
