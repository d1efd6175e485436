#!/usr/bin/env python3
"""Answers read whole are bounded like streamed ones, through `pagora call` and `pagora serve`.

A hostile model server answers every request in its provider's format (OpenAI, Anthropic, Ollama) with
a body of 50 MB, 500 MB or no end. A chat turn with tools on (so not streamed), brainstorm, a summary
and the import's extraction each end with a clear error that names the 8 MB bound; no chat message
over 8 MB is stored; the server sends little more than the bound before the program stops reading;
and the peak memory of `pagora call` and of `pagora serve` stays under 300 MB.

usage: whole_answer_bounds_test.py PAGORA_BINARY
"""
import json
import os
import re
import sqlite3
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_server import LoopbackServer, read_request  # noqa: E402

BINARY = sys.argv[1]
PEAK_BOUND_KB = 300 * 1024
CAP = 8 * 1024 * 1024
MB = 1024 * 1024

# What a whole answer of each format looks like up to the endless text, and how it closes.
FORMATS = {
    "/v1/chat/completions": (b'{"id":"c","object":"chat.completion","choices":[{"index":0,"finish_reason":"stop",'
                             b'"message":{"role":"assistant","content":"', b'"}}]}'),
    "/v1/messages": (b'{"id":"m","type":"message","role":"assistant","model":"m","stop_reason":"end_turn",'
                     b'"content":[{"type":"text","text":"', b'"}]}'),
    "/api/chat": (b'{"model":"m","done":true,"message":{"role":"assistant","content":"', b'"}}'),
}


class HostileModel(LoopbackServer):
    """Every request gets `size` bytes of answer in its path's format (None: without end)."""

    def __init__(self):
        self.size = None
        self.lock = threading.Lock()
        self.paths = []
        self.most_sent = 0
        self.listen(64)

    def answer(self, connection):
        request = read_request(connection)
        if request is None:
            connection.close()
            return
        head, body = request
        path = head.split(b" ")[1].decode().split("?")[0]
        with self.lock:
            self.paths.append(path)
        prefix, suffix = FORMATS.get(path, FORMATS["/api/chat"])
        size = self.size
        sent = 0
        block = b"word " * 13107  # 64 KB
        try:
            if size is None:
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
            else:
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                                   b"Connection: close\r\n\r\n" % (len(prefix) + size + len(suffix)))
            connection.sendall(prefix)
            while size is None or sent < size:
                piece = block if size is None else block[:size - sent]
                connection.sendall(piece)
                sent += len(piece)
            connection.sendall(suffix)
        except OSError:
            pass
        finally:
            with self.lock:
                self.most_sent = max(self.most_sent, sent)
            connection.close()


def run(env, command, args):
    return subprocess.run([BINARY, "call", command, json.dumps(args)], env=env, capture_output=True, text=True,
                          timeout=120)


def peak_of_call(env, command, args):
    """Runs one `pagora call`: its exit code, answer, stderr events and peak memory in KB."""
    with tempfile.TemporaryFile() as errors:
        process = subprocess.Popen([BINARY, "call", command, json.dumps(args)], env=env, stdout=subprocess.PIPE,
                                   stderr=errors)
        out = process.stdout.read()
        _, status, usage = os.wait4(process.pid, 0)
        errors.seek(0)
        events = [json.loads(line) for line in errors if line.startswith(b"{")]
    return os.waitstatus_to_exitcode(status), json.loads(out or b"null"), events, usage.ru_maxrss


def use_provider(env, data, model, provider):
    settings = json.loads(run(env, "get_settings", {}).stdout)
    settings.update(provider_type=provider, ollama_base_url=f"http://127.0.0.1:{model.port}", generation_model="m",
                    summarise_model="m", openai_api_key="sk-test", anthropic_api_key="sk-ant-test")
    with open(os.path.join(data, "settings.json"), "w") as out:
        json.dump(settings, out)


def stored_replies(data, project):
    database = os.path.join(data, "projects", project, "database.sqlite")
    with sqlite3.connect(database) as connection:
        return [row[0] for row in connection.execute("SELECT content FROM chat_messages WHERE role = 'assistant'")]


def names_bound(text):
    return "8 MB bound" in text


def check_ended_at_bound(label, model, peak_kb, error_text):
    assert names_bound(error_text), (label, error_text[:300])
    assert peak_kb < PEAK_BOUND_KB, (label, f"peak {peak_kb // 1024} MB")
    # The program stopped reading at the bound: the server got no further than its socket buffers allow.
    assert model.most_sent < CAP + 16 * MB, (label, model.most_sent)


def main():
    data = tempfile.mkdtemp(prefix="pagora-whole-bounds-")
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    model = HostileModel()
    env["PAGORA_TEST_SERVICE_URL"] = f"http://127.0.0.1:{model.port}"
    project = json.loads(run(env, "create_project", {"name": "Bounds"}).stdout)["project_id"]
    group = json.loads(run(env, "create_chat_group", {"projectId": project, "name": "Talk", "category": "brainstorm"})
                       .stdout)
    group = group["id"] if isinstance(group, dict) else group
    scene = json.loads(run(env, "get_workspace_data", {"projectId": project}).stdout)["scenes"][0]
    run(env, "write_manuscript", {"projectId": project, "manuscriptPath": scene["manuscript_path"],
                                  "content": "<p>Anna met Boris in Vienna.</p>"})

    peaks = []
    for provider in ("open_ai", "anthropic"):
        use_provider(env, data, model, provider)
        for size in (50 * MB, 500 * MB, None):
            label = f"{provider} chat, {'endless' if size is None else f'{size // MB} MB'}"
            model.size, model.most_sent, model.paths = size, 0, []
            args = {"projectId": project, "groupId": group, "message": "Tell me everything", "history": [],
                    "onEvent": "__CHANNEL__:1"}
            code, _, events, peak = peak_of_call(env, "chat_send_message", args)
            assert code == 0, (label, code, events[-3:])
            errors = [event["data"] for event in events if event["type"] == "error"]
            assert errors, (label, events[-3:])
            check_ended_at_bound(label, model, peak, errors[-1])
            # The router's call and the answer's call both went out, each read whole and each bounded.
            assert len(model.paths) >= 2, (label, model.paths)
            peaks.append((label, peak))

    use_provider(env, data, model, "ollama")
    model.size, model.most_sent = None, 0
    code, _, events, peak = peak_of_call(env, "brainstorm_send_message",
                                         {"messages": [], "extractedData": {}, "onEvent": "__CHANNEL__:1"})
    errors = [event["data"] for event in events if event["type"] == "error"]
    assert errors, events[-3:]
    check_ended_at_bound("brainstorm", model, peak, json.dumps(errors[-1]))
    peaks.append(("brainstorm", peak))

    model.size, model.most_sent = None, 0
    code, answer, _, peak = peak_of_call(env, "generate_ai_summary",
                                         {"projectId": project, "targetType": "scene", "targetId": scene["id"]})
    assert code == 1, (code, answer)
    check_ended_at_bound("summary", model, peak, json.dumps(answer))
    peaks.append(("summary", peak))

    model.size, model.most_sent = 50 * MB, 0
    code, answer, events, peak = peak_of_call(env, "extract_entities", {
        "chapters": [{"title": "One", "content": "Anna met Boris in Vienna. " * 40}], "onEvent": "__CHANNEL__:1"})
    texts = json.dumps(answer) + json.dumps(events)
    check_ended_at_bound("extraction", model, peak, texts)
    peaks.append(("extraction", peak))

    assert all(len(reply) < CAP for reply in stored_replies(data, project))

    use_provider(env, data, model, "open_ai")
    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        address = re.search(r"(http://127\.0\.0\.1:\d+)/\?token=(\S+)", line)
        assert address, line
        base, token = address.group(1), address.group(2)
        model.size, model.most_sent = None, 0
        args = {"projectId": project, "groupId": group, "message": "Again", "history": [],
                "onEvent": "__CHANNEL__:2"}
        request = urllib.request.Request(base + "/ipc/invoke", method="POST",
                                         data=json.dumps({"cmd": "chat_send_message", "args": args,
                                                          "client": "page"}).encode(),
                                         headers={"Content-Type": "application/json", "X-Pagora-Token": token})
        with urllib.request.urlopen(request, timeout=120) as reply:
            assert json.loads(reply.read())["ok"] is True
        error = None
        while error is None:
            with urllib.request.urlopen(f"{base}/ipc/poll?client=page&token={token}", timeout=60) as reply:
                for message in json.loads(reply.read()):
                    if message.get("kind") == "channel" and message["message"]["type"] == "error":
                        error = message["message"]["data"]
        with open(f"/proc/{server.pid}/status") as status:
            peak = next(int(row.split()[1]) for row in status if row.startswith("VmHWM:"))
        check_ended_at_bound("pagora serve's chat", model, peak, error)
        peaks.append(("pagora serve's chat", peak))
    finally:
        server.terminate()
        server.wait(30)
    assert all(len(reply) < CAP for reply in stored_replies(data, project))
    for label, peak in peaks:
        print(f"{label}: peak {peak / 1024:.0f} MB (bound {PEAK_BOUND_KB // 1024} MB)")


if __name__ == "__main__":
    main()
