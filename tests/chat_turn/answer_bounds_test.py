#!/usr/bin/env python3
"""A model's answer and a page's event queue are bounded, through `pagora call` and `pagora serve`.

A local model server streams a 200 MB answer: the turn ends at the stream's cap with the text received
kept, saved and marked as cut, and the process's peak memory (VmHWM from /proc) stays under 300 MB.
Then a page starts a chat whose model streams without end and never polls: the server lets the page go,
the turn is cancelled (the model's connection closes long before the cap), what came is saved marked as
cut, and the server's memory is back near what it was before the turn.

usage: answer_bounds_test.py PAGORA_BINARY
"""
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import LoopbackServer, read_request  # noqa: E402

BINARY = sys.argv[1]
PEAK_BOUND_KB = 300 * 1024
AFTER_BOUND_KB = 64 * 1024
CUT_NOTE = "This response was cut short"
LET_GO_NOTE = "because the page that asked for it was closed"


class Model(LoopbackServer):
    """An Ollama-like server. One-shot requests get a short JSON answer; streamed ones get `mode`:
    "huge" (200 MB of token lines, then done) or "endless" (a line every 5 ms until the client closes)."""

    def __init__(self):
        self.mode = "huge"
        self.stream_closed = threading.Event()
        self.streamed_bytes = 0
        self.listen()

    def answer(self, connection):
        request = read_request(connection)
        if request is None:
            connection.close()
            return
        head, body = request
        request = json.loads(body)
        if not request.get("stream"):
            reply = json.dumps({"model": "m", "message": {"role": "assistant", "content": "{}"}, "done": True}).encode()
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                               b"Connection: close\r\n\r\n" % len(reply) + reply)
            connection.close()
            return
        self.streamed_bytes = 0
        line = (json.dumps({"model": "m", "message": {"role": "assistant", "content": "word " * 200}, "done": False})
                + "\n").encode()
        try:
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nConnection: close\r\n\r\n")
            if self.mode == "huge":
                block = line * 64
                while self.streamed_bytes < 200 * 1024 * 1024:
                    connection.sendall(block)
                    self.streamed_bytes += len(block)
                connection.sendall(b'{"model":"m","done":true}\n')
            else:
                while self.streamed_bytes < 100 * 1024 * 1024:
                    connection.sendall(line)
                    self.streamed_bytes += len(line)
                    time.sleep(0.005)
        except OSError:
            pass
        connection.close()
        self.stream_closed.set()


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise AssertionError(key)


def saved_replies(data, project):
    database = os.path.join(data, "projects", project, "database.sqlite")
    rows = sqlite3.connect(database).execute("SELECT content FROM chat_messages WHERE role = 'assistant'").fetchall()
    return [row[0] for row in rows]


def check_cut(content, label):
    assert CUT_NOTE in content, (label, content[-300:])
    assert 1024 * 1024 < len(content) < 9 * 1024 * 1024, (label, len(content))
    assert content.startswith("word word"), (label, content[:100])


def through_call(env, data, project, group):
    args = {"projectId": project, "groupId": group, "message": "Tell me everything", "history": [],
            "onEvent": "__CHANNEL__:1"}
    with tempfile.TemporaryFile() as events:
        process = subprocess.Popen([BINARY, "call", "chat_send_message", json.dumps(args)], env=env,
                                   stdout=subprocess.PIPE, stderr=events)
        process.stdout.read()
        _, status, usage = os.wait4(process.pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0, status
        events.seek(0)
        last = None
        for line in events:
            if line.startswith(b"{"):
                last = json.loads(line)
    assert last and last["type"] == "done", last
    check_cut(last["data"]["content"], "pagora call's done")
    print(f"pagora call: peak {usage.ru_maxrss / 1024:.0f} MB through a 200 MB answer "
          f"(bound {PEAK_BOUND_KB // 1024} MB); {len(last['data']['content']) / 1048576:.1f} MB kept")
    assert usage.ru_maxrss < PEAK_BOUND_KB, usage.ru_maxrss
    replies = saved_replies(data, project)
    assert len(replies) == 1, len(replies)
    check_cut(replies[0], "pagora call's saved reply")


def main():
    data = tempfile.mkdtemp(prefix="pagora-bounds-")
    env = dict(os.environ, PAGORA_DATA_DIR=data, PAGORA_TEST_PAGE_IDLE_MS="1000")
    model = Model()
    project = call(env, "create_project", {"name": "Bounds"})["project_id"]
    group = call(env, "create_chat_group", {"projectId": project, "name": "New conversation", "category": "brainstorm"})
    group = group["id"] if isinstance(group, dict) else group
    settings = call(env, "get_settings", {})
    settings.update(provider_type="ollama", ollama_base_url=f"http://127.0.0.1:{model.port}", generation_model="m")
    json.dump(settings, open(os.path.join(data, "settings.json"), "w"))

    through_call(env, data, project, group)

    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", line)
        assert address, line
        base, token = address.group(1), address.group(2)

        def post(body):
            request = urllib.request.Request(base + "/ipc/invoke", data=json.dumps(body).encode(), method="POST",
                                             headers={"Content-Type": "application/json", "X-Pagora-Token": token})
            with urllib.request.urlopen(request, timeout=300) as reply:
                return json.loads(reply.read())

        def turn(client, channel):
            args = {"projectId": project, "groupId": group, "message": "Again", "history": [],
                    "onEvent": f"__CHANNEL__:{channel}"}
            answers = []
            thread = threading.Thread(target=lambda: answers.append(
                post({"cmd": "chat_send_message", "args": args, "client": client})))
            thread.start()
            return thread, answers

        # A page that polls: the huge answer ends at the cap.
        model.mode = "huge"
        thread, answers = turn("page", 2)
        done = None
        while done is None:
            with urllib.request.urlopen(f"{base}/ipc/poll?client=page&token={token}", timeout=60) as reply:
                for message in json.loads(reply.read()):
                    if message.get("kind") == "channel" and message["message"]["type"] == "done":
                        done = message["message"]
            assert thread.is_alive() or done or answers, "the turn ended without done"
        thread.join(60)
        check_cut(done["data"]["content"], "pagora serve's done")
        peak = status_kb(server.pid, "VmHWM")
        print(f"pagora serve: peak {peak / 1024:.0f} MB through a 200 MB answer (bound {PEAK_BOUND_KB // 1024} MB)")
        assert peak < PEAK_BOUND_KB, peak

        # A page that never polls: let go, its turn cancelled, its queue's memory given back.
        model.mode = "endless"
        model.stream_closed.clear()
        baseline = status_kb(server.pid, "VmRSS")
        thread, answers = turn("ghost", 3)
        assert model.stream_closed.wait(120), "the endless stream was never cancelled"
        thread.join(60)
        assert answers == [{"ok": True, "value": None}], answers
        assert model.streamed_bytes < 8 * 1024 * 1024, f"the stream ran to the cap: {model.streamed_bytes}"
        after = status_kb(server.pid, "VmRSS")
        print(f"pagora serve: a page that never polls was let go after {model.streamed_bytes / 1048576:.1f} MB "
              f"streamed; memory {baseline / 1024:.0f} MB before, {after / 1024:.0f} MB after")
        assert after < baseline + AFTER_BOUND_KB, (baseline, after)
        # What the model sent before the page was let go is kept, marked as cut for that reason.
        kept = [reply for reply in saved_replies(data, project) if LET_GO_NOTE in reply]
        assert len(kept) == 1, [reply[-200:] for reply in saved_replies(data, project)]
        assert kept[0].startswith("word word"), kept[0][:100]
    finally:
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    main()
