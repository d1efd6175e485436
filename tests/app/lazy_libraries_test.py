#!/usr/bin/env python3
"""Libraries that only some commands need are loaded by those commands: `pagora call get_app_version`
loads no HTTP, TLS, archive, Git, GIO or BLAS library, creating a project (which starts its Git history)
loads libgit2 and still succeeds, saving it as a file loads zlib and writes the archive, and
`pagora serve` loads its server module with the HTTP library and answers over loopback. The dynamic loader names every library it loads (LD_DEBUG=files).

usage: lazy_libraries_test.py PAGORA_BINARY"""
import json, os, re, shutil, subprocess, sys, tempfile, urllib.request

binary = os.path.abspath(sys.argv[1])
LAZY = re.compile(r"file=\S*lib(curl|git2|gio-2\.0|openblas|cpp-httplib|ssl|crypto|zip|z)\.so[.\w]*")
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else f": {detail}"))
    if not ok:
        failures.append(name)


def call(home, *arguments):
    env = dict(os.environ, PAGORA_DATA_DIR=home, LD_DEBUG="files")
    done = subprocess.run([binary, "call", *arguments], env=env, capture_output=True, text=True, timeout=120)
    return done, sorted(set(m.group(1) for m in LAZY.finditer(done.stderr)))


home = tempfile.mkdtemp(prefix="pagora-lazy-")
try:
    done, lazy = call(home, "get_app_version")
    check("get_app_version answers", done.returncode == 0 and json.loads(done.stdout), done.stdout + done.stderr[-300:])
    check("get_app_version loads none of them", lazy == [], lazy)
    done, lazy = call(home, "create_project", json.dumps({"name": "Lazy"}))
    check("create_project answers", done.returncode == 0, done.stdout + done.stderr[-300:])
    check("create_project loads libgit2 for the history", "git2" in lazy, lazy)
    if done.returncode == 0:
        working = json.loads(done.stdout)["working_directory"]
        check("the history was started", os.path.isdir(os.path.join(working, ".git")), os.listdir(working))
        archive = os.path.join(home, "Lazy.pagora")
        project = json.loads(done.stdout)["project_id"]
        done, lazy = call(home, "save_project_as", json.dumps({"projectId": project, "filePath": archive}))
        check("save_project_as answers", done.returncode == 0, done.stdout + done.stderr[-300:])
        check("save_project_as loads zlib", "z" in lazy, lazy)
        check("the archive was written", os.path.isfile(archive))
    env = dict(os.environ, PAGORA_DATA_DIR=home, LD_DEBUG="files", LD_DEBUG_OUTPUT=os.path.join(home, "loader"))
    server = subprocess.Popen([binary, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    try:
        line = server.stdout.readline()  # the serving line, or end of output when it failed
        address = re.search(r"http://127\.0\.0\.1:\d+/\?token=\w+", line)
        check("pagora serve listens", address is not None, line)
        if address:
            with urllib.request.urlopen(address.group(0), timeout=60) as answer:
                check("pagora serve answers", answer.status == 200, answer.status)
        loaded = "".join(open(os.path.join(home, name), errors="replace").read()
                         for name in os.listdir(home) if name.startswith("loader"))
        lazy = sorted(set(m.group(1) for m in LAZY.finditer(loaded)))
        check("pagora serve loads the HTTP library", "cpp-httplib" in lazy, lazy)
    finally:
        server.terminate()
        server.wait(timeout=60)
finally:
    shutil.rmtree(home, ignore_errors=True)
sys.exit(1 if failures else 0)
