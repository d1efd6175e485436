"""A process of ours killed mid-work leaves nothing behind for good: no typesetting child, no private
folder after the next start, no half-made project folder after the clean-up; driven through
`pagora call`.

Usage: killed_runs_test.py PAGORA_EXECUTABLE
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

PAGORA = None
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TYPST = os.environ.get("PAGORA_TYPST") or os.path.join(ROOT, ".cache", "typst", "bin", "typst")
CALL_TIMEOUT = 300
STATE_TIMEOUT = 120


def wait_for(condition, what, limit=STATE_TIMEOUT):
    """Polls `condition` until it answers a true value, which is answered; fails after `limit` seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    raise AssertionError(f"timed out waiting for {what}")


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def running(pid):
    """Whether the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class KilledRuns(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-killed-")
        self.data = os.path.join(self.dir, "data")
        self.temp = os.path.join(self.dir, "tmp")
        os.makedirs(self.temp)
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.data, HOME=os.path.join(self.dir, "home"), TMPDIR=self.temp)
        os.makedirs(self.env["HOME"])

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def call(self, command, args=None):
        done = subprocess.run([PAGORA, "call", command, "-"], input=json.dumps(args or {}).encode(),
                              capture_output=True, env=self.env, timeout=CALL_TIMEOUT)
        text = done.stdout.decode("utf-8").strip()
        return done.returncode, json.loads(text) if text else None

    def ok(self, command, args=None):
        code, value = self.call(command, args)
        self.assertEqual(code, 0, f"{command}: {value!r}")
        return value

    def start(self, command, args):
        process = subprocess.Popen([PAGORA, "call", command, "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.env)
        process.stdin.write(json.dumps(args).encode())
        process.stdin.close()
        return process

    @unittest.skipUnless(os.access(TYPST, os.X_OK), "the typesetting engine is not built (scripts/setup.d/30-typst)")
    def test_a_killed_pdf_export_leaves_no_engine_and_no_private_folder(self):
        paragraph = "<p>" + "The tide came in over the flats and the gulls rose crying. " * 30 + "</p>"
        content = {"book_name": "Long Tide", "chapters": [
            {"name": f"Chapter {index}", "chapter_type": "regular",
             "scenes": [{"name": "Scene", "html": paragraph * 6, "scene_type": "none"}]}
            for index in range(120)]}
        layout = {
            "pageWidth": 6, "pageHeight": 9, "marginTop": 0.75, "marginBottom": 0.75, "marginInside": 0.8,
            "marginOutside": 0.6, "mirrorMargins": False, "fontFamily": "EB Garamond", "fontSize": 11,
            "lineSpacing": 1.3, "firstLineIndent": 0.3, "paragraphStyle": "indented", "chapterAlignment": "center",
            "chapterStartOn": "next-page", "sceneBreakText": "* * *", "sceneBreakSpacing": "normal",
            "includeTitlePage": True, "authorName": "Ada Writer", "pageNumbers": "bottom-center",
        }
        process = self.start("generate_pdf", {"content": content, "settings": layout})
        try:
            engines = wait_for(lambda: children_of(process.pid) or process.poll() is not None, "the engine to start")
            self.assertIsNone(process.poll(), "the export ended before the engine was seen")
            folders = [name for name in os.listdir(self.temp) if name.startswith(f"pagora-typst-{process.pid}-")]
            self.assertEqual(len(folders), 1, os.listdir(self.temp))
            process.send_signal(signal.SIGKILL)
            process.wait(CALL_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(CALL_TIMEOUT)
        wait_for(lambda: not any(running(pid) for pid in engines), "the engine to end with its parent", limit=10)
        self.assertTrue(os.path.isdir(os.path.join(self.temp, folders[0])))
        # A folder whose process still runs is kept; the killed run's goes at the next start.
        live = os.path.join(self.temp, f"pagora-typst-{os.getpid()}-Ab12Cd")
        os.mkdir(live)
        self.ok("get_export_temp_dir")
        self.assertFalse(os.path.exists(os.path.join(self.temp, folders[0])))
        self.assertTrue(os.path.isdir(live))

    def test_a_killed_import_leaves_no_half_made_project_after_the_clean_up(self):
        real = self.ok("create_project", {"name": "Real"})["working_directory"]
        os.remove(os.path.join(self.data, "app-state.json"))
        scenes = [{"title": "", "content": "Words on the quay. " * 50}] * 3
        chapters = [{"title": f"Chapter {index}", "scenes": scenes} for index in range(3000)]
        process = self.start("create_project_from_import", {"name": "Big", "bookTitle": "Big", "chapters": chapters})
        projects = os.path.join(self.data, "projects")

        def half_made():
            if process.poll() is not None:
                return "ended"
            for name in os.listdir(projects):
                folder = os.path.join(projects, name)
                if os.path.exists(os.path.join(folder, ".pagora_half_made")) and os.path.exists(
                        os.path.join(folder, "database.sqlite")):
                    return folder
            return None

        try:
            folder = wait_for(half_made, "the import to begin")
            self.assertNotEqual(folder, "ended", "the import ended before it was seen")
            process.send_signal(signal.SIGKILL)
            process.wait(CALL_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(CALL_TIMEOUT)
        self.assertTrue(os.path.isdir(folder))
        self.assertFalse(os.path.exists(os.path.join(self.data, "app-state.json")))
        # Without app-state.json only the killed run's folder goes; the real working directory stays.
        self.assertEqual(self.ok("cleanup_orphan_working_dirs"), 1)
        self.assertFalse(os.path.exists(folder))
        self.assertTrue(os.path.isfile(os.path.join(real, "database.sqlite")))
        self.assertEqual(self.ok("cleanup_orphan_working_dirs"), 0)


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
