#!/usr/bin/env python3
"""`pagora call` and `pagora serve` load no GTK or WebKitGTK library; only a window loads the desktop
module, and a missing module is a clear error. The dynamic loader names every library it loads
(LD_DEBUG=files), those a program opens later included.

usage: command_line_libraries_test.py PAGORA_BINARY"""
import os, re, shutil, subprocess, sys, tempfile, threading

binary = os.path.abspath(sys.argv[1])
failures = []
DESKTOP = re.compile(r"file=\S*lib(gtk|gdk|webkit|javascriptcoregtk|pagora_desktop)[-.\w]*")
BASE = re.compile(r"file=\S*libc\.so")


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def environment(home, display=None):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(PAGORA_DATA_DIR=os.path.join(home, "data"), HOME=home, LD_DEBUG="files")
    if display:
        env["DISPLAY"] = display
    return env


def run_until_serving(argv, env):
    """Starts a program that ends in `pagora serve`; answers (what it printed, the loader's lines)
    once it says it is serving, or after it ended."""
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    err = []
    reader = threading.Thread(target=lambda: err.extend(process.stderr), daemon=True)
    reader.start()
    out = []
    for line in process.stdout:
        out.append(line)
        if line.startswith("Pagora is serving at"):
            break
    process.terminate()
    process.wait(timeout=60)
    reader.join(timeout=60)
    return "".join(out), "".join(err)


def loaded(name, log, output_ok, detail):
    check(f"{name}: answers", output_ok, detail)
    check(f"{name}: the loader reported its libraries", BASE.search(log) is not None, log[-500:])
    desktop = sorted(set(m.group(0) for m in DESKTOP.finditer(log)))
    check(f"{name}: no GTK, WebKitGTK or desktop module loaded", not desktop, desktop)


def main():
    home = tempfile.mkdtemp(prefix="pagora-libraries-")
    # A copy of the executable without the module beside it; a hard link where the file system allows.
    alone = tempfile.mkdtemp(prefix="pagora-alone-", dir=os.path.dirname(binary))
    try:
        call = subprocess.run([binary, "call", "get_app_version"], env=environment(home), capture_output=True,
                              text=True, timeout=120)
        loaded("pagora call", call.stderr, call.returncode == 0 and call.stdout.strip() == '"1.0.1"',
               (call.returncode, call.stdout, call.stderr[-300:]))

        out, err = run_until_serving([binary, "serve"], environment(home))
        loaded("pagora serve", err, out.startswith("Pagora is serving at http://127.0.0.1:"), out)

        # A display that cannot be opened: the window is tried through the module, then the interface
        # is served instead.
        out, err = run_until_serving([binary], environment(home, display=":65123"))
        check("no display: the module was tried", re.search(r"file=\S*libpagora_desktop\.so", err) is not None,
              err[-300:])
        check("no display: the interface is served instead", "no display; serving the interface instead" in err
              and out.startswith("Pagora is serving at"), (out, err[-300:]))

        copy = os.path.join(alone, "pagora")
        try:
            os.link(binary, copy)
        except OSError:
            shutil.copy2(binary, copy)
        try:
            missing = subprocess.run([copy], env=dict(environment(home, display=":65123"), LD_DEBUG=""),
                                     capture_output=True, text=True, timeout=60)
            status, err = missing.returncode, missing.stderr
        except subprocess.TimeoutExpired as running:
            status, err = "still running", str(running.stderr)
        expected = os.path.join(alone, "libpagora_desktop.so")
        check("a missing desktop module is a clear error", status == 1
              and "cannot load the desktop shell" in err and expected in err, (status, err[-500:]))
    finally:
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(alone, ignore_errors=True)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
