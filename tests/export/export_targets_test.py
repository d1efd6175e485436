"""Files the author chose are written only onto new paths and regular files, never onto the
application's own files, and what an interrupted write left beside the target goes with the next
write; driven through `pagora call`.

Usage: export_targets_test.py PAGORA_EXECUTABLE
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

PAGORA = None
CALL_TIMEOUT = 180


class Targets(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-targets-")
        self.data = os.path.join(self.dir, "data")
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.data, HOME=os.path.join(self.dir, "home"))
        os.makedirs(self.env["HOME"])
        self.scratch = os.path.join(self.dir, "scratch")
        os.makedirs(self.scratch)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def call(self, command, args=None):
        done = subprocess.run([PAGORA, "call", command, json.dumps(args or {})], capture_output=True, env=self.env,
                              timeout=CALL_TIMEOUT)
        text = done.stdout.decode("utf-8").strip()
        return done.returncode, json.loads(text) if text else None

    def ok(self, command, args=None):
        code, value = self.call(command, args)
        self.assertEqual(code, 0, f"{command}: {value!r}")
        return value

    def test_only_new_paths_and_regular_files_are_written(self):
        pid = self.ok("create_project", {"name": "Targets"})["project_id"]
        fifo = os.path.join(self.scratch, "pipe.pdf")
        os.mkfifo(fifo)
        folder = os.path.join(self.scratch, "folder.pdf")
        os.mkdir(folder)
        aimed = os.path.join(self.scratch, "aimed.md")
        with open(aimed, "w") as f:
            f.write("keep me")
        link = os.path.join(self.scratch, "link.pdf")
        os.symlink(aimed, link)
        dangling = os.path.join(self.scratch, "dangling.pdf")
        os.symlink(os.path.join(self.scratch, "nowhere.pdf"), dangling)
        cases = [
            ("write_export_file", {"path": fifo, "contents": [65]}, "a FIFO"),
            ("write_export_text_file", {"path": folder, "contents": "A"}, "a folder"),
            ("write_export_file", {"path": link, "contents": [65]}, "a symbolic link"),
            ("write_export_text_file", {"path": dangling, "contents": "A"}, "a symbolic link"),
            ("save_project_as", {"projectId": pid, "filePath": fifo}, "a FIFO"),
            ("export_backup", {"projectId": pid, "outputPath": link}, "a symbolic link"),
        ]
        for command, args, kind in cases:
            with self.subTest(command=command, args=args):
                code, error = self.call(command, args)
                self.assertEqual(code, 1, error)
                self.assertEqual(error["type"], "io", error)
                self.assertIn(kind, error["message"])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertTrue(os.path.isdir(folder) and os.listdir(folder) == [])
        self.assertTrue(os.path.islink(link) and os.readlink(link) == aimed)
        self.assertTrue(os.path.islink(dangling) and not os.path.exists(os.path.join(self.scratch, "nowhere.pdf")))
        with open(aimed) as f:
            self.assertEqual(f.read(), "keep me")
        # A regular file is replaced, a new path made.
        self.ok("write_export_text_file", {"path": aimed, "contents": "new"})
        self.ok("save_project_as", {"projectId": pid, "filePath": os.path.join(self.scratch, "novel.pagora")})
        with open(aimed) as f:
            self.assertEqual(f.read(), "new")

    def test_the_application_data_files_are_refused_by_rule(self):
        pid = self.ok("create_project", {"name": "Own"})["project_id"]
        serve = os.path.join(self.data, "serve.json")
        with open(serve, "w") as f:
            f.write('{"port": 4321}')
        for command, key in (("save_project_as", "filePath"), ("export_backup", "outputPath")):
            for target in (serve, os.path.join(self.data, "export_temp", "book.pagora"),
                           os.path.join(self.data, "notes.txt")):
                with self.subTest(command=command, target=target):
                    code, error = self.call(command, {"projectId": pid, key: target})
                    self.assertEqual((code, error["type"]), (1, "invalid"), error)
        for command, contents in (("write_export_file", [65]), ("write_export_text_file", "A")):
            code, error = self.call(command, {"path": serve, "contents": contents})
            self.assertEqual((code, error["type"]), (1, "io"), error)
        with open(serve) as f:
            self.assertEqual(f.read(), '{"port": 4321}')
        self.assertFalse(os.path.exists(os.path.join(self.data, "notes.txt")))
        # A folder the author made inside the data folder is the author's.
        books = os.path.join(self.data, "books")
        os.makedirs(books)
        self.ok("save_project_as", {"projectId": pid, "filePath": os.path.join(books, "Own.pagora")})
        self.ok("write_export_text_file", {"path": os.path.join(books, "Own.md"), "contents": "A"})

    def test_leftovers_of_an_interrupted_write_go_with_the_next_one(self):
        target = os.path.join(self.scratch, "book.pdf")
        ours = [os.path.join(self.scratch, ".book.pdf.tmp-Ab12Cd"), os.path.join(self.scratch, ".book.pdf.tmp-99-ff-0")]
        for path in ours:
            with open(path, "wb") as f:
                f.write(b"x" * 4096)
        others = [os.path.join(self.scratch, ".other.pdf.tmp-Ab12Cd"), os.path.join(self.scratch, "book.pdf.tmp-1")]
        for path in others:
            open(path, "w").close()
        self.ok("write_export_file", {"path": target, "contents": [37, 80, 68, 70]})
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"%PDF")
        for path in ours:
            self.assertFalse(os.path.exists(path), path)
        for path in others:
            self.assertTrue(os.path.exists(path), path)


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
