"""The index commands through `pagora call` against a recording loopback Ollama embedding server.

Usage: index_cli_test.py PAGORA_EXECUTABLE
"""
import http.server
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest

PAGORA = None
CALL_TIMEOUT = 180


class Ollama(http.server.ThreadingHTTPServer):
    """Answers "/api/embed" with one vector per input and records every request."""

    def __init__(self):
        self.requests = []
        self.status = 200
        self.error_body = b""
        super().__init__(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def stop(self):
        self.shutdown()
        self.server_close()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.server.requests.append((self.path, body.decode()))
        if self.server.status != 200:
            payload = self.server.error_body
            self.send_response(self.server.status)
        else:
            inputs = json.loads(body)["input"]
            payload = json.dumps({"embeddings": [[float(len(text)), 1.0, 0.5] for text in inputs]}).encode()
            self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class IndexCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-index-cli-")
        self.env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(self.dir, "data"), HOME=self.dir)
        self.ollama = Ollama()
        settings = self.ok("get_settings")
        settings.update(embedding_provider="ollama", ollama_base_url=self.ollama.url + "//",
                        embedding_model="nomic-embed-text")
        self.ok("update_settings", {"settings": settings})
        project = self.ok("create_project", {"name": "Tides"})
        self.project = project["project_id"]
        self.root = project["working_directory"]
        tree = self.ok("get_workspace_data", {"projectId": self.project})
        front = next(c for c in tree["chapters"] if c["chapter_type"] == "front_matter")
        self.front_scene = next(s for s in tree["scenes"] if s["chapter_id"] == front["id"])
        self.scene = next(s for s in tree["scenes"] if s["chapter_id"] != front["id"])
        self.book = tree["books"][0]["id"]
        self.write(self.front_scene, "<h1>Tides</h1><p>A novel.</p>")
        self.write(self.scene, "<p>Mara came ashore.</p>")

    def tearDown(self):
        self.ollama.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def call(self, command, args=None):
        process = subprocess.run([PAGORA, "call", command, json.dumps(args or {})], capture_output=True,
                                 env=self.env, timeout=CALL_TIMEOUT)
        out = process.stdout.decode().strip()
        return process.returncode, json.loads(out) if out else None, process.stderr.decode()

    def ok(self, command, args=None):
        code, value, _ = self.call(command, args)
        self.assertEqual(code, 0, f"{command}: {value}")
        return value

    def write(self, scene, html):
        self.ok("write_manuscript", {"projectId": self.project, "manuscriptPath": scene["manuscript_path"],
                                     "content": html})

    def store(self, query):
        with sqlite3.connect(os.path.join(self.root, "vectors", "embeddings.sqlite")) as db:
            return db.execute(query).fetchall()

    def test_index_scene_and_project(self):
        args = {"projectId": self.project, "sceneId": self.scene["id"]}
        self.assertEqual(self.ok("index_scene", args), {"scene_id": self.scene["id"],
                                                        "result": {"type": "indexed", "chunks": 1}})
        self.assertEqual(self.ok("index_scene", args)["result"], {"type": "unchanged"})
        self.write(self.scene, "<p>Mara came ashorE.</p>")
        self.assertEqual(self.ok("index_scene", args)["result"], {"type": "indexed", "chunks": 1})
        self.assertEqual(self.ollama.requests[0],
                         ("/api/embed", '{"model":"nomic-embed-text","input":["Mara came ashore."]}'))
        self.assertEqual(len(self.ollama.requests), 2)

        self.ok("index_scene", {"projectId": self.project, "sceneId": self.front_scene["id"]})
        rows = dict(self.store("SELECT source_path, metadata_json FROM chunks WHERE chunk_index = 0"))
        self.assertEqual(
            rows[self.front_scene["manuscript_path"]],
            '{"book_id":"%s","book_index":1,"book_name":"Book 1","chapter_id":"%s","chapter_index":null,'
            '"chapter_name":"Book Pages","chapter_type":"front_matter","doc_type":"manuscript","heading":"Tides",'
            '"scene_id":"%s","scene_sort_order":1}' % (self.book, self.front_scene["chapter_id"], self.front_scene["id"]))
        self.assertEqual(
            rows[self.scene["manuscript_path"]],
            '{"book_id":"%s","book_index":1,"book_name":"Book 1","chapter_id":"%s","chapter_index":1,'
            '"chapter_name":"Chapter 1","chapter_type":"regular","doc_type":"manuscript","scene_id":"%s",'
            '"scene_sort_order":1}' % (self.book, self.scene["chapter_id"], self.scene["id"]))
        for (indexed_at,) in self.store("SELECT indexed_at FROM index_status"):
            self.assertTrue(indexed_at.endswith("+00:00"), indexed_at)

        code, result, stderr = self.call("index_project", {"projectId": self.project, "force": True})
        self.assertEqual(code, 0)
        self.assertEqual(result["total_indexed"], 2)
        events = [json.loads(line) for line in stderr.splitlines() if line.startswith("{")]
        self.assertEqual([event["type"] for event in events], ["progress", "progress", "done"])
        self.assertEqual(events[0]["data"], {"current": 1, "total": 2, "scene_name": "Scene 1", "book_name": "Book 1"})
        self.assertEqual(events[2]["data"], {"total_indexed": 2, "total_unchanged": 0})

        settings = self.ok("get_settings")
        settings["embedding_model"] = "mxbai-embed-large"
        self.ok("update_settings", {"settings": settings})
        status = self.ok("get_index_status", {"projectId": self.project})
        self.assertEqual(sorted(entry["reason"] for entry in status["stale_files"]), ["model_changed", "model_changed"])

    def test_failures(self):
        self.ollama.status = 404
        self.ollama.error_body = b'{"error":"model \\"nomic-embed-text\\" not found, try pulling it first"}'
        code, error, _ = self.call("index_scene", {"projectId": self.project, "sceneId": self.scene["id"]})
        self.assertEqual(code, 1)
        self.assertEqual(error["message"], "Invalid project: Ollama embedding failed: API error (404): "
                         + self.ollama.error_body.decode())

        settings = self.ok("get_settings")
        settings.update(embedding_provider="open_ai", openai_api_key="")
        self.ok("update_settings", {"settings": settings})
        before = len(self.ollama.requests)
        code, error, _ = self.call("index_scene", {"projectId": self.project, "sceneId": self.scene["id"]})
        self.assertEqual(error["message"], "Invalid project: OpenAI embedding failed: Authentication failed: "
                         "OpenAI API key is required. Add it in Settings → AI.")
        self.assertEqual(len(self.ollama.requests), before)

    def test_retriever_seams(self):
        code, scope, _ = self.call("dev_resolve_scope", {"projectId": self.project,
                                                         "refs": [{"level": "Chapter", "identifier": " first "}]})
        # Chapter numbers count from the first chapter after the front matter, as the tools do.
        if code != 0 and "dev_resolve_scope" in json.dumps(scope):
            self.skipTest("built without the test commands")
        self.assertEqual(scope, {"book_ids": [self.book], "chapter_ids": [self.scene["chapter_id"]],
                                 "chapter_names": ["Chapter 1"], "scene_ids": []})
        self.assertEqual(self.ok("dev_resolve_scope", {"projectId": self.project, "sceneId": self.scene["id"]}),
                         {"book_ids": [self.book], "chapter_ids": [self.scene["chapter_id"]],
                          "chapter_names": ["Chapter 1"], "scene_ids": [self.scene["id"]]})
        self.ok("index_project", {"projectId": self.project, "force": False})
        answer = self.ok("dev_retrieve_context", {"projectId": self.project, "message": "Where did @Mara land?",
                                                  "mentions": ["Mara"]})
        self.assertEqual([step["label"] for step in answer["trace"]], ["retrieval_queries", "semantic_retrieval_0"])
        self.assertEqual(answer["trace"][0]["data"], {"source": "fallback", "queries": ["Where did Mara land?"]})
        self.assertEqual(len(answer["passages"]), 2)
        # Story order: the front matter's chapter index is null, so it sorts first.
        self.assertTrue(answer["text"].startswith('## Book 1: "Book 1", Book Pages, Scene 1\n\n# Tides'), answer["text"])
        self.assertIn('## Book 1: "Book 1", Chapter 1: "Chapter 1", Scene 1\n\nMara came ashore.', answer["text"])


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
