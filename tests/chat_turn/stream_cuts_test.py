#!/usr/bin/env python3
"""A streamed answer cut short keeps its text and says why, through `pagora call`.

A local model streams a few words and then goes silent, or drips a word at a time without end. With
the stream's quiet bound and the request's time limit shortened for the run (the environment can only
shorten them), the silent answer is saved with the note that the model stopped sending, and the
dripping one with the note that the request reached its time limit; neither gets the output-limit note.

usage: stream_cuts_test.py PAGORA_BINARY
"""
import json
import os
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import LoopbackServer, read_request  # noqa: E402

BINARY = sys.argv[1]
STOPPED = "because the model stopped sending"
TIME_LIMIT = "because it reached the request's time limit"
OUTPUT_LIMIT = "exceeded the output limit"


class Model(LoopbackServer):
    """An Ollama-like server: one-shot requests get a short answer; streams get three words and then
    silence ("silent") or a word every 200 ms ("drip") until the client closes."""

    def __init__(self):
        self.mode = "silent"
        self.listen()

    def answer(self, connection):
        request = read_request(connection)
        if request is None:
            connection.close()
            return
        head, body = request
        if not json.loads(body).get("stream"):
            reply = json.dumps({"model": "m", "message": {"role": "assistant", "content": "{}"}, "done": True}).encode()
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                               b"Connection: close\r\n\r\n" % len(reply) + reply)
            connection.close()
            return

        def line(word):
            return (json.dumps({"model": "m", "message": {"role": "assistant", "content": word}, "done": False})
                    + "\n").encode()
        try:
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nConnection: close\r\n\r\n")
            for word in ("Once ", "upon ", "a "):
                connection.sendall(line(word))
            connection.settimeout(0.2)
            while True:
                try:
                    if not connection.recv(1):
                        break
                except socket.timeout:
                    if self.mode == "drip":
                        connection.sendall(line("time "))
        except OSError:
            pass
        connection.close()


def call(env, command, args):
    out = subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True,
                         timeout=120)
    return out.returncode, json.loads(out.stdout or "null"), out.stderr


def saved_replies(data, project):
    database = os.path.join(data, "projects", project, "database.sqlite")
    with sqlite3.connect(database) as connection:
        rows = connection.execute("SELECT content FROM chat_messages WHERE role = 'assistant' ORDER BY rowid").fetchall()
    return [row[0] for row in rows]


def main():
    data = tempfile.mkdtemp(prefix="pagora-stream-cuts-")
    model = Model()
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    project = call(env, "create_project", {"name": "Cuts"})[1]["project_id"]
    group = call(env, "create_chat_group", {"projectId": project, "name": "Talk", "category": "brainstorm"})[1]
    group = group["id"] if isinstance(group, dict) else group
    settings = call(env, "get_settings", {})[1]
    settings.update(provider_type="ollama", ollama_base_url=f"http://127.0.0.1:{model.port}", generation_model="m")
    with open(os.path.join(data, "settings.json"), "w") as out:
        json.dump(settings, out)

    cases = [
        ("silent", {"PAGORA_TEST_STREAM_QUIET_MS": "1500"}, STOPPED),
        ("drip", {"PAGORA_TEST_STREAM_QUIET_MS": "1500", "PAGORA_TEST_REQUEST_TIME_LIMIT_MS": "3000"}, TIME_LIMIT),
    ]
    for mode, shortened, note in cases:
        model.mode = mode
        args = {"projectId": project, "groupId": group, "message": "Tell me a story", "history": [],
                "onEvent": "__CHANNEL__:1"}
        started = time.monotonic()
        code, _, stderr = call(dict(env, **shortened), "chat_send_message", args)
        assert code == 0, (mode, code, stderr[-500:])
        events = [json.loads(line) for line in stderr.splitlines() if line.startswith("{")]
        done = events[-1]
        assert done["type"] == "done", (mode, events[-3:])
        for content in (done["data"]["content"], saved_replies(data, project)[-1]):
            assert content.startswith("Once upon a "), (mode, content[:200])
            assert note in content and OUTPUT_LIMIT not in content, (mode, content[-300:])
        print(f"{mode}: cut after {time.monotonic() - started:.1f} s, saved with its note")


if __name__ == "__main__":
    main()
