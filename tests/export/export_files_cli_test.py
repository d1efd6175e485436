"""The export choices and the export file commands, driven through `pagora call`.

Usage: export_files_cli_test.py PAGORA_EXECUTABLE
"""
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

PAGORA = None
CALL_TIMEOUT = 180


class ExportCalls(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-export-")
        self.data = os.path.join(self.dir, "data")
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.data, HOME=os.path.join(self.dir, "home"))
        os.makedirs(self.env["HOME"])
        self.out = os.path.join(self.dir, "out")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def call(self, command, args=None):
        # Long arguments go through standard input, as they would not fit a command line.
        text = json.dumps(args or {})
        stdin = text.encode() if len(text) > 65536 else None
        argv = [PAGORA, "call", command, "-" if stdin is not None else text]
        done = subprocess.run(argv, input=stdin, capture_output=True, env=self.env, timeout=CALL_TIMEOUT)
        text = done.stdout.decode("utf-8").strip()
        return done.returncode, json.loads(text) if text else None

    def ok(self, command, args=None):
        code, value = self.call(command, args)
        self.assertEqual(code, 0, f"{command}: {value!r}")
        return value

    def project(self):
        return self.ok("create_project", {"name": "Ledger"})["project_id"]

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def leftovers(self, folder):
        return [name for name in os.listdir(folder) if ".tmp-" in name]

    def test_fresh_project_choices_and_their_storage(self):
        pid = self.project()
        self.assertEqual(self.ok("get_export_last_selection", {"projectId": pid}), ["print-book-trade", "pdf"])
        self.assertEqual(self.ok("get_export_overrides", {"projectId": pid}), [])
        self.assertEqual(self.ok("get_project_author", {"projectId": pid}), "")
        self.assertIsNone(self.ok("delete_export_override", {"projectId": pid, "presetId": "missing"}))

        for size in (17, 18):
            settings = json.dumps({"fontSize": size})
            self.ok("save_export_override", {"projectId": pid, "presetId": "large-print", "format": "epub",
                                             "settings": settings})
        rows = self.ok("get_export_overrides", {"projectId": pid})
        self.assertEqual(rows, [["large-print", "epub", '{"fontSize": 18}']])
        db = sqlite3.connect(os.path.join(self.data, "projects", pid, "database.sqlite"))
        (stamp,) = db.execute("SELECT updated_at FROM export_preset_overrides").fetchone()
        db.close()
        self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00$")

        self.ok("save_export_last_selection", {"projectId": pid, "presetId": "large-print", "format": "epub"})
        self.assertEqual(self.ok("get_export_last_selection", {"projectId": pid}), ["large-print", "epub"])
        self.ok("set_project_author", {"projectId": pid, "authorName": "Ada Quill"})
        self.assertEqual(self.ok("get_project_author", {"projectId": pid}), "Ada Quill")
        self.ok("delete_export_override", {"projectId": pid, "presetId": "large-print"})
        self.assertEqual(self.ok("get_export_overrides", {"projectId": pid}), [])

    def test_last_selection_is_written_whole_or_not_at_all(self):
        pid = self.project()
        self.ok("save_export_last_selection", {"projectId": pid, "presetId": "reading-copy", "format": "word"})
        db = sqlite3.connect(os.path.join(self.data, "projects", pid, "database.sqlite"))
        db.execute("CREATE TRIGGER refuse_format BEFORE INSERT ON schema_meta WHEN NEW.key = 'export_last_format' "
                   "BEGIN SELECT RAISE(ABORT, 'format refused'); END")
        db.commit()
        db.close()
        code, error = self.call("save_export_last_selection", {"projectId": pid, "presetId": "large-print",
                                                               "format": "epub"})
        self.assertEqual(code, 1)
        self.assertEqual(error["type"], "invalid")
        self.assertTrue(error["message"].startswith("Invalid project: Failed to save last format: "), error)
        self.assertEqual(self.ok("get_export_last_selection", {"projectId": pid}), ["reading-copy", "word"])

    def test_byte_file_is_made_replaced_whole_and_checked(self):
        target = os.path.join(self.out, "deep", "er", "book.pdf")
        code, error = self.call("write_export_file", {"path": target, "contents": [37, 80, 256]})
        self.assertEqual(code, 1)
        self.assertTrue(error.startswith("invalid args `contents` for command `write_export_file`: "), error)
        self.assertIn("256", error)
        self.assertFalse(os.path.exists(os.path.join(self.out)))

        big = bytes(range(256)) * 4000  # long enough for the packed reader
        self.assertIsNone(self.ok("write_export_file", {"path": target, "contents": list(big)}))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), big)
        self.ok("write_export_file", {"path": target, "contents": [37, 80, 68, 70]})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF")
        self.assertEqual(self.leftovers(os.path.dirname(target)), [])

        # A bad value deep inside a long array is refused too, and the earlier file stays.
        code, error = self.call("write_export_file", {"path": target, "contents": list(big) + [300]})
        self.assertEqual(code, 1)
        self.assertIn("invalid value: integer `300`, expected u8", error)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF")

    def test_text_file_keeps_its_characters(self):
        target = os.path.join(self.out, "notes.md")
        self.ok("write_export_text_file", {"path": target, "contents": "# Café\r\nline\n"})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), "# Café\r\nline\n".encode("utf-8"))

    def test_paths_in_the_data_folder_and_relative_paths_are_refused(self):
        pid = self.project()
        settings = os.path.join(self.data, "app-state.json")
        workspace = os.path.join(self.data, "projects", pid, "workspace.json")
        before = self.read(workspace)
        linked = os.path.join(self.dir, "link")
        os.symlink(os.path.join(self.data, "projects"), linked)
        cases = [settings, workspace, os.path.join(linked, pid, "workspace.json"), "relative/book.md",
                 os.path.join(self.data, "..", "data", "settings.json")]
        for path in cases:
            for command, contents in (("write_export_file", [65]), ("write_export_text_file", "A")):
                with self.subTest(path=path, command=command):
                    code, error = self.call(command, {"path": path, "contents": contents})
                    self.assertEqual(code, 1)
                    self.assertEqual(error["type"], "io")
        self.assertEqual(self.read(workspace), before)
        self.assertFalse(os.path.exists(os.path.join(self.data, "settings.json")))
        self.assertFalse(os.path.exists(os.path.join(os.getcwd(), "relative")))

    def test_open_refuses_files_not_exported_and_temp_dir_is_made(self):
        stray = os.path.join(self.dir, "stray.txt")
        open(stray, "w").close()
        code, error = self.call("open_path_in_system", {"path": stray})
        self.assertEqual(code, 1)
        self.assertEqual(error["type"], "io")
        folder = self.ok("get_export_temp_dir")
        self.assertEqual(folder, os.path.join(self.data, "export_temp"))
        self.assertTrue(os.path.isdir(folder))


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
