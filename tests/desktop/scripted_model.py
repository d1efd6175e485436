"""A scripted model server on loopback that speaks the local model server's chat protocol: the router's
classification answers with a tool call, and the answer streams `reply` in pieces. Every request is kept,
with its path and body, in `requests`."""
import json
import re
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class ScriptedModel:
    def __init__(self):
        self.reply = "Hello."
        self.requests = []
        model = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def send(self, status, body, kind="application/json"):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                self.do_POST()

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length) if length else b""
                body = json.loads(raw) if raw else {}
                model.requests.append({"path": self.path, "body": body})
                if self.path == "/api/tags":
                    return self.send(200, json.dumps({"models": [{"name": "scripted:latest", "size": 1, "details": {
                        "parameter_size": "1B", "quantization_level": "Q4"}}]}))
                if self.path == "/api/show":
                    return self.send(200, json.dumps({"capabilities": ["completion", "tools"], "model_info": {}}))
                if self.path == "/api/embed":
                    inputs = body.get("input")
                    count = len(inputs) if isinstance(inputs, list) else 1
                    return self.send(200, json.dumps({"embeddings": [[0.1] * 8] * count}))
                if self.path != "/api/chat":
                    return self.send(404, "{}")
                name = body.get("model")
                routing = any(tool.get("function", {}).get("name") == "classify_intent" for tool in body.get("tools") or [])
                if routing:
                    call = {"function": {"name": "classify_intent", "arguments": {
                        "task_type": "question", "tone": "conversational", "title": ""}}}
                    message = {"role": "assistant", "content": "", "tool_calls": [call]}
                    if body.get("stream") is False:
                        return self.send(200, json.dumps({"model": name, "message": message, "done": True}))
                    lines = [{"model": name, "message": message, "done": False},
                             {"model": name, "message": {"role": "assistant", "content": ""}, "done": True,
                              "done_reason": "stop"}]
                else:
                    pieces = re.findall(r"\S+\s*", model.reply) or [""]
                    lines = [{"model": name, "message": {"role": "assistant", "content": piece}, "done": False}
                             for piece in pieces]
                    lines.append({"model": name, "message": {"role": "assistant", "content": ""}, "done": True,
                                  "done_reason": "stop", "prompt_eval_count": 10, "eval_count": 5})
                self.send(200, "".join(json.dumps(line) + "\n" for line in lines), "application/x-ndjson")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def answers_since(self, start):
        """The bodies of the answer requests (not the router's) since request number `start`."""
        return [r["body"] for r in self.requests[start:] if r["path"] == "/api/chat" and not any(
            tool.get("function", {}).get("name") == "classify_intent" for tool in r["body"].get("tools") or [])]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
