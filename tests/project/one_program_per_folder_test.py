#!/usr/bin/env python3
"""One program serves one data folder, and a scene's base holds across processes.

A second `pagora serve` on the data folder of a running one exits non-zero naming the first one's
address, while `pagora call` still runs beside it. Then, 60 times, two `pagora call write_manuscript`
processes write different texts with the same base at once: exactly one is accepted, the other is
refused as stale, and the file holds the accepted text.

usage: one_program_per_folder_test.py PAGORA_BINARY
"""
import json
import os
import re
import subprocess
import sys
import tempfile

BINARY = sys.argv[1]
TRIALS = 60
STALE = "This scene was saved elsewhere"


def stamp(text):
    value = 0xcbf29ce484222325
    for byte in text.encode():
        value = ((value ^ byte) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True,
                         timeout=60)
    return out.returncode, json.loads(out.stdout or "null")


def second_serve_is_refused(env):
    first = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = first.stdout.readline()
        address = re.search(r"(http://127\.0\.0\.1:\d+)/", line)
        assert address, line
        second = subprocess.run([BINARY, "serve", "--port", "0"], env=env, capture_output=True, text=True, timeout=60)
        assert second.returncode != 0, second
        assert address.group(1) in second.stderr, second.stderr
        assert "Pagora is serving" not in second.stdout, second.stdout
        code, settings = call(env, "get_settings", {})
        assert code == 0 and isinstance(settings, dict), (code, settings)
        print(f"second serve refused: {second.stderr.strip()}")
    finally:
        first.terminate()
        first.wait(30)
    # Once the first has gone, a new one starts.
    again = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        assert "Pagora is serving" in again.stdout.readline()
    finally:
        again.terminate()
        again.wait(30)


def racing_writes_with_one_base(env, data):
    project = call(env, "create_project", {"name": "Race"})[1]["project_id"]
    path = call(env, "get_workspace_data", {"projectId": project})[1]["scenes"][0]["manuscript_path"]
    folder = os.path.join(data, "projects", project)
    for trial in range(TRIALS):
        base_text = f"<p>base {trial}</p>"
        assert call(env, "write_manuscript", {"projectId": project, "manuscriptPath": path, "content": base_text})[0] == 0
        texts = [f"<p>left {trial}</p>", f"<p>right {trial}</p>"]
        writers = [subprocess.Popen([BINARY, "call", "write_manuscript",
                                     json.dumps({"projectId": project, "manuscriptPath": path, "content": text,
                                                 "baseStamp": stamp(base_text)})],
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
                   for text in texts]
        outcomes = [(writer.wait(60), writer.stdout.read()) for writer in writers]
        accepted = [index for index, (code, _) in enumerate(outcomes) if code == 0]
        assert len(accepted) == 1, (trial, outcomes)
        refused = outcomes[1 - accepted[0]][1]
        assert STALE in refused, (trial, refused)
        with open(os.path.join(folder, path)) as scene:
            assert scene.read() == texts[accepted[0]], trial
    print(f"{TRIALS} trials of two writes with one base: exactly one accepted in each")


def main():
    data = tempfile.mkdtemp(prefix="pagora-one-program-")
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    second_serve_is_refused(env)
    racing_writes_with_one_base(env, data)


if __name__ == "__main__":
    main()
