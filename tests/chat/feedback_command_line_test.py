"""A rating made with `pagora call` is uploaded before the process exits, not dropped with it.

Usage: feedback_command_line_test.py PAGORA_EXECUTABLE
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

PAGORA = None
CALL_TIMEOUT = 180


class SlowFeedbackService(http.server.BaseHTTPRequestHandler):
    """Accepts ratings only after the rating command has answered, so the upload outlives it."""
    answered = threading.Event()
    bodies = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        SlowFeedbackService.answered.wait(CALL_TIMEOUT)
        SlowFeedbackService.bodies.append((self.path, self.headers["X-Feedback-Token"], body))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


class FeedbackCommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-feedback-")
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), SlowFeedbackService)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(self.dir, "data"),
                        HOME=self.dir, PAGORA_TEST_SERVICE_URL=f"http://127.0.0.1:{self.server.server_port}")

    def tearDown(self):
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, command, args):
        return subprocess.Popen([PAGORA, "call", command, json.dumps(args)], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=self.env)

    def ok(self, command, args):
        process = self.start(command, args)
        out, _ = process.communicate(timeout=CALL_TIMEOUT)
        self.assertEqual(process.returncode, 0, out)
        return json.loads(out)

    def test_the_upload_finishes_before_the_process_exits(self):
        project = self.ok("create_project", {"name": "Rated"})["project_id"]
        group = self.ok("create_chat_group", {"projectId": project, "name": "G", "category": "brainstorm"})["id"]
        message = self.ok("add_chat_message", {"projectId": project, "groupId": group, "role": "assistant",
                                                "content": "Hello", "tokenCount": None})["id"]
        rating = self.start("set_message_feedback", {
            "projectId": project, "messageId": message, "rating": "up", "toolsUsed": [],
            "hadSelections": False, "hadMentions": False})
        # The answer comes first; the process then stays until the service has accepted the upload.
        self.assertEqual(json.loads(rating.stdout.readline()), None)
        SlowFeedbackService.answered.set()
        rating.communicate(timeout=CALL_TIMEOUT)
        self.assertEqual(rating.returncode, 0)
        self.assertEqual(len(SlowFeedbackService.bodies), 1)
        path, token, body = SlowFeedbackService.bodies[0]
        self.assertEqual(path, "/api/ai-feedback")
        self.assertEqual(len(token), 14)
        self.assertEqual(json.loads(body)["message_id"], message)
        self.assertTrue(self.ok("get_message_feedback", {"projectId": project, "messageId": message})["sent"])


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
