#!/usr/bin/env python3
"""The brainstorm and summary commands through `pagora call` and `pagora serve`.

A local model server answers, or holds its reply for 30 s as a cold model would. Through `pagora call`
a turn prints its events on stderr and a summary of an unknown target type fails; through `pagora
serve` brainstorm_cancel ends a held turn within a second with done and no token, and closes the
connection to the model.

usage: brainstorm_through_transports_test.py PAGORA_BINARY
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

BINARY = sys.argv[1]


def ollama_answer(content):
    body = json.dumps({"model": "m", "message": {"role": "assistant", "content": content}, "done": True}).encode()
    return (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
            % len(body)) + body


class Model:
    """Answers each connection with `content`, or with `hold` set waits up to 30 s for the client to close."""

    def __init__(self, content="Hi  there", hold=False):
        self.content, self.hold = content, hold
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.received = threading.Event()
        self.closed = threading.Event()
        self.closed_at = None
        self.requests = []
        threading.Thread(target=self.serve, daemon=True).start()

    def read_request(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            data += connection.recv(65536)
        head, _, body = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"(?i)content-length:\s*(\d+)", head).group(1))
        while len(body) < length:
            body += connection.recv(65536)
        return json.loads(body)

    def serve(self):
        while True:
            connection, _ = self.listener.accept()
            self.requests.append(self.read_request(connection))
            self.received.set()
            if not self.hold:
                connection.sendall(ollama_answer(self.content))
                connection.close()
                continue
            connection.settimeout(30)
            try:
                if not connection.recv(65536):
                    self.closed_at = time.monotonic()
                    self.closed.set()
            except socket.timeout:
                connection.sendall(ollama_answer("too late"))
            connection.close()


def run(env, command, args):
    return subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True)


def use_model(env, data, model):
    settings = json.loads(run(env, "get_settings", {}).stdout)
    settings.update(provider_type="ollama", ollama_base_url=f"http://127.0.0.1:{model.port}", generation_model="gen",
                    summarise_model="sum")
    with open(os.path.join(data, "settings.json"), "w") as out:
        json.dump(settings, out)


def through_call(env, data):
    model = Model()
    use_model(env, data, model)
    out = run(env, "brainstorm_send_message", {"messages": [], "extractedData": {}, "onEvent": 1})
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) is None, out.stdout
    events = [json.loads(line) for line in out.stderr.splitlines() if line.startswith("{")]
    assert events == [{"type": "token", "data": "Hi "}, {"type": "token", "data": " "},
                      {"type": "token", "data": "there"}, {"type": "done", "data": {"content": "Hi  there"}}], events
    assert model.requests[0]["messages"][1]["content"].startswith("[The user just opened"), model.requests[0]

    project = json.loads(run(env, "create_project", {"name": "Sums"}).stdout)["project_id"]
    out = run(env, "generate_ai_summary", {"projectId": project, "targetType": "Book", "targetId": "x"})
    assert out.returncode == 1, out
    assert json.loads(out.stdout) == {"type": "invalid", "message": "Invalid project: Unknown target type: Book"}, out.stdout
    out = run(env, "generate_ai_summary", {"projectId": "../" + project, "targetType": "book", "targetId": "x"})
    assert out.returncode == 1 and json.loads(out.stdout)["type"] == "invalid", out.stdout
    assert len(model.requests) == 1, model.requests


def through_serve(env, data):
    model = Model(hold=True)
    use_model(env, data, model)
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

        cancel = {"cmd": "brainstorm_cancel", "args": {}, "client": "page"}
        assert post("/ipc/invoke", cancel) == {"ok": True, "value": None}

        answers = []
        args = {"messages": [{"role": "user", "content": "A ghost story"}], "extractedData": {},
                "onEvent": "__CHANNEL__:3"}
        turn = threading.Thread(target=lambda: answers.append(
            (post("/ipc/invoke", {"cmd": "brainstorm_send_message", "args": args, "client": "page"}), time.monotonic())))
        turn.start()
        assert model.received.wait(30), "the request never reached the model"

        pressed = time.monotonic()
        assert post("/ipc/invoke", cancel) == {"ok": True, "value": None}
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
        assert events == [{"type": "done", "data": {"content": ""}}], events
        assert len(answers) == 1 and answers[0][0] == {"ok": True, "value": None}, answers
        answered = answers[0][1] - pressed
        assert answered < 1.0, f"the command answered {answered:.2f}s after the cancel"
        assert model.closed.wait(5) and model.closed_at - pressed < 1.0, "the model connection stayed open"
        print("brainstorm cancel through serve: answered after %.0f ms" % (answered * 1000))
    finally:
        server.terminate()
        server.wait(10)


def main():
    data = tempfile.mkdtemp(prefix="pagora-brainstorm-")
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    through_call(env, data)
    through_serve(env, data)


if __name__ == "__main__":
    main()
