#!/usr/bin/env python3
"""Stop through `pagora serve`: chat_cancel_generation ends a running chat turn within a second.

A local model server takes the generation request and never answers, as a cold model would; the turn
must end with "done", store nothing, and close its connection to the model within a second of Stop.

usage: stop_through_serve_test.py PAGORA_BINARY
"""
import json
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

BINARY = sys.argv[1]


class SilentModel:
    """Accepts one connection, reads the request and answers nothing until the client closes."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.received = threading.Event()
        self.closed_at = None
        self.closed = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        connection, _ = self.listener.accept()
        connection.recv(65536)
        self.received.set()
        while True:
            data = connection.recv(65536)
            if not data:
                self.closed_at = time.monotonic()
                self.closed.set()
                return


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def main():
    data = tempfile.mkdtemp(prefix="pagora-stop-")
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    model = SilentModel()
    project = call(env, "create_project", {"name": "Stop"})["project_id"]
    group = call(env, "create_chat_group", {"projectId": project, "name": "New conversation", "category": "brainstorm"})
    group = group["id"] if isinstance(group, dict) else group
    settings_path = os.path.join(data, "settings.json")
    settings = call(env, "get_settings", {})
    settings.update(provider_type="ollama", ollama_base_url=f"http://127.0.0.1:{model.port}", generation_model="m")
    json.dump(settings, open(settings_path, "w"))

    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", line)
        assert address, line
        base, token = address.group(1), address.group(2)

        def post(path, body):
            request = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                                             headers={"Content-Type": "application/json", "X-Pagora-Token": token})
            with urllib.request.urlopen(request, timeout=60) as reply:
                return json.loads(reply.read())

        answers = []
        args = {"projectId": project, "groupId": group, "message": "Hi", "history": [], "onEvent": "__CHANNEL__:7"}
        turn = threading.Thread(target=lambda: answers.append(
            post("/ipc/invoke", {"cmd": "chat_send_message", "args": args, "client": "page"})))
        turn.start()
        assert model.received.wait(30), "the generation request never arrived"

        pressed = time.monotonic()
        assert post("/ipc/invoke", {"cmd": "chat_cancel_generation", "args": {}, "client": "page"}) == {"ok": True, "value": None}
        events, done_at = [], None
        while done_at is None and time.monotonic() - pressed < 10:
            with urllib.request.urlopen(f"{base}/ipc/poll?client=page&token={token}", timeout=10) as reply:
                for message in json.loads(reply.read()):
                    if message.get("kind") == "channel":
                        events.append(message["message"])
                        if message["message"]["type"] == "done":
                            done_at = time.monotonic()
        turn.join(10)
        assert done_at is not None, events
        assert done_at - pressed < 1.0, f"done came {done_at - pressed:.2f}s after Stop"
        assert model.closed.wait(5) and model.closed_at - pressed < 1.0, "the model connection stayed open"
        assert events[-1] == {"type": "done", "data": {"content": "", "message_id": None}}, events[-1]
        assert not any(event["type"] == "error" for event in events), events
        assert answers == [{"ok": True, "value": None}], answers
        database = os.path.join(data, "projects", project, "database.sqlite")
        stored = sqlite3.connect(database).execute("SELECT COUNT(*) FROM chat_messages").fetchone()[0]
        assert stored == 0, stored
        print("stop through serve: done after %.0f ms" % ((done_at - pressed) * 1000))
    finally:
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    main()
