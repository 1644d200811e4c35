#!/usr/bin/env python3
"""Opens a page in headless chromium and acts on it as a person would,
through the browser's DevTools protocol over --remote-debugging-pipe
(commands on descriptor 3, answers and events on descriptor 4, each a
JSON text ended by NUL). Standard library only.

usage: page_probe.py CHROMIUM PAGE < STEPS

STEPS is a JSON array of steps, in order:
  {"hook": JS}            run in the page before any of its own script
  {"open": true}          load PAGE from file:// and wait for its load event
  {"wait": JS}            until JS is true (60 s at most, else an error), also
                          across the load of another page
  {"eval": JS}            JS's value, as text (JSON for what is not a string)
  {"click": SELECTOR}     a mouse click at the middle of the element
  {"screenshot": PATH}    a PNG of the top of the page, up to the window's size
  {"size": "WxH"}         the window's size from here on (1400x1000 at first)
  {"noscript": true}      the browser started with scripts off (anywhere in STEPS)
  {"media": TYPE}         the CSS media type from here on ("print", or "" for the screen)
Writes, on standard output, one block per eval, then one per message the
page wrote to the console or exception it raised, then one per request it
made other than for PAGE itself:
  R|C|N LENGTH\\n TEXT \\n
Ends with 0, or with 1 and the reason on standard error.
"""
import base64
import fcntl
import json
import pathlib
import os
import shutil
import subprocess
import sys
import tempfile
import time


class Browser:
    def __init__(self, chromium, profile, flags):
        # The browser reads commands on 3 and writes on 4: the pipes' ends
        # are moved above them first, then put there for the child alone.
        ends = []
        for fd in os.pipe() + os.pipe():
            ends.append(fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10))
            os.close(fd)
        cmd_r, cmd_w, ev_r, ev_w = ends
        os.dup2(cmd_r, 3)
        os.dup2(ev_w, 4)
        os.close(cmd_r)
        os.close(ev_w)
        self.proc = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--autoplay-policy=no-user-gesture-required",
             "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-extensions", "--mute-audio",
             "--window-size=1400,1000"] + flags + ["about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            pass_fds=(3, 4))
        os.close(3)
        os.close(4)
        self.out = os.fdopen(cmd_w, "wb")
        self.inp = os.fdopen(ev_r, "rb")
        self.buf = b""
        self.next_id = 0
        self.session = None
        self.events = []

    def _read(self):
        while b"\0" not in self.buf:
            chunk = self.inp.read1(1 << 20)
            if not chunk:
                raise RuntimeError("chromium ended")
            self.buf += chunk
        text, self.buf = self.buf.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            msg["sessionId"] = self.session
        self.out.write(json.dumps(msg).encode() + b"\0")
        self.out.flush()
        while True:
            m = self._read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(method + ": " + json.dumps(m["error"]))
                return m.get("result", {})
            if "method" in m:
                self.events.append(m)

    def pump(self, until, timeout):
        """Reads events until until(event) is true."""
        end = time.time() + timeout
        for m in self.events:
            if until(m):
                return
        while time.time() < end:
            m = self._read()
            if "method" in m:
                self.events.append(m)
                if until(m):
                    return
        raise RuntimeError("timed out")

    def evaluate(self, expr):
        r = self.call("Runtime.evaluate", {"expression": expr, "returnByValue": True, "awaitPromise": True})
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise RuntimeError("eval: " + d.get("exception", {}).get("description", d.get("text", "")))
        return r.get("result", {}).get("value")

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def block(kind, text):
    data = text.encode("utf-8", "surrogateescape")
    sys.stdout.buffer.write(b"%s %d\n" % (kind.encode(), len(data)) + data + b"\n")


def report(events, url):
    """The console's messages, the exceptions and the requests."""
    for m in events:
        p = m.get("params", {})
        if m["method"] == "Runtime.consoleAPICalled":
            block("C", p.get("type", "") + ": " + " ".join(str(a.get("value", a.get("description", "")))
                                                           for a in p.get("args", [])))
        elif m["method"] == "Runtime.exceptionThrown":
            d = p.get("exceptionDetails", {})
            block("C", "exception: " + d.get("exception", {}).get("description", d.get("text", "")))
        elif m["method"] == "Log.entryAdded":
            e = p.get("entry", {})
            block("C", "log " + e.get("level", "") + ": " + e.get("text", ""))
        elif m["method"] == "Network.requestWillBeSent":
            u = p.get("request", {}).get("url", "")
            if u != url:
                block("N", u)


def main():
    chromium, page = sys.argv[1], os.path.abspath(sys.argv[2])
    steps = json.load(sys.stdin)
    url = pathlib.Path(page).as_uri()
    profile = tempfile.mkdtemp(prefix="page-probe-")
    flags = ["--blink-settings=scriptEnabled=false"] if any("noscript" in s for s in steps) else []
    b = Browser(chromium, profile, flags)
    size = [1400, 1000]
    try:
        target = b.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        b.session = b.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for m in ("Page.enable", "Runtime.enable", "Log.enable", "Network.enable"):
            b.call(m)
        b.call("Emulation.setDeviceMetricsOverride",
               {"width": 1400, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
        for s in steps:
            if "hook" in s:
                b.call("Page.addScriptToEvaluateOnNewDocument", {"source": s["hook"]})
            elif "open" in s:
                b.events = [m for m in b.events if m["method"] != "Page.loadEventFired"]
                b.call("Page.navigate", {"url": url})
                b.pump(lambda m: m["method"] == "Page.loadEventFired", 60)
            elif "wait" in s:
                # Generous: under a loaded machine (the suites run in
                # parallel, a sanitizer build beside) a page may take long.
                # A page being left for another (a link followed) answers
                # nothing meanwhile.
                end = time.time() + 60
                while True:
                    try:
                        if b.evaluate("!!(" + s["wait"] + ")"):
                            break
                    except RuntimeError:
                        pass
                    if time.time() > end:
                        raise RuntimeError("waited in vain for " + s["wait"])
                    time.sleep(0.05)
            elif "eval" in s:
                v = b.evaluate(s["eval"])
                block("R", v if isinstance(v, str) else json.dumps(v))
            elif "click" in s:
                box = b.evaluate("(function(){var e=document.querySelector(%s);if(!e)return null;"
                                 "e.scrollIntoView({block:'center'});var r=e.getBoundingClientRect();"
                                 "return [r.left+r.width/2,r.top+r.height/2];})()" % json.dumps(s["click"]))
                if box is None:
                    raise RuntimeError("nothing to click: " + s["click"])
                for t in ("mouseMoved", "mousePressed", "mouseReleased"):
                    b.call("Input.dispatchMouseEvent", {"type": t, "x": box[0], "y": box[1],
                                                        "button": "left", "clickCount": 1})
            elif "size" in s:
                size = [int(v) for v in s["size"].split("x")]
                b.call("Emulation.setDeviceMetricsOverride",
                       {"width": size[0], "height": size[1], "deviceScaleFactor": 1, "mobile": False})
            elif "media" in s:
                b.call("Emulation.setEmulatedMedia", {"media": s["media"]})
            elif "screenshot" in s:
                w, h = b.evaluate("window.scrollTo(0, 0); [document.documentElement.scrollWidth,"
                                  " Math.ceil(document.body.getBoundingClientRect().bottom) + 8]")
                shot = b.call("Page.captureScreenshot", {"format": "png", "clip": {
                    "x": 0, "y": 0, "width": min(w, size[0]), "height": min(h, size[1]), "scale": 1}})
                with open(s["screenshot"], "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
        b.evaluate("1")   # the events the last step caused are in
    except Exception as e:
        sys.stderr.write("page_probe: %s\n" % e)
        report(b.events, url)
        return 1
    finally:
        b.close()
        shutil.rmtree(profile, ignore_errors=True)
    report(b.events, url)
    return 0


if __name__ == "__main__":
    sys.exit(main())
