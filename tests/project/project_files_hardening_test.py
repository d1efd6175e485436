"""Project files under racing processes and hostile input, driven through `pagora call`.

Usage: project_files_hardening_test.py PAGORA_EXECUTABLE

Every race runs a fixed number of trials; each trial waits for its processes to exit. Nothing here
waits for a fixed time.
"""
import glob
import json
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

PAGORA = None
CALL_TIMEOUT = 180  # seconds a single call may take on a loaded machine before the test gives up


class Home:
    """A fresh application-data folder."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-hardening-")
        self.env = dict(os.environ, PAGORA_DATA_DIR=os.path.join(self.dir, "data"),
                        HOME=os.path.join(self.dir, "home"))
        os.makedirs(self.env["HOME"], exist_ok=True)

    def argv(self, command, args):
        text = args if isinstance(args, bytes) else json.dumps(args).encode()
        return [PAGORA.encode(), b"call", command.encode(), text]

    def start(self, command, args):
        return subprocess.Popen(self.argv(command, args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=self.env)

    @staticmethod
    def finish(process):
        out, _ = process.communicate(timeout=CALL_TIMEOUT)
        text = out.decode("utf-8", "replace").strip()
        return process.returncode, json.loads(text) if text else None

    def call(self, command, args):
        return self.finish(self.start(command, args))

    def ok(self, command, args):
        code, value = self.call(command, args)
        if code != 0:
            raise AssertionError(f"{command} failed: {value!r}")
        return value

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def projects(self, *parts):
        return os.path.join(self.dir, "data", "projects", *parts)

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class HomeTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.cleanup)

    def new_project(self, name="Hardened"):
        info = self.home.ok("create_project", {"name": name})
        pid = info["project_id"]
        data = self.home.ok("get_workspace_data", {"projectId": pid})
        chapter = next(c for c in data["chapters"] if c["chapter_type"] == "regular")
        scene = next(s for s in data["scenes"] if s["chapter_id"] == chapter["id"])
        return info, chapter["id"], scene["manuscript_path"]

    def write(self, pid, path, text):
        self.home.ok("write_manuscript", {"projectId": pid, "manuscriptPath": path, "content": text})

    def read(self, pid, path):
        return self.home.ok("read_manuscript", {"projectId": pid, "manuscriptPath": path})


class RacingWriters(HomeTest):
    def test_a_write_confirmed_during_a_save_survives_reopening(self):
        info, _, scene = self.new_project()
        pid, wd = info["project_id"], info["working_directory"]
        # Enough bytes that packing takes a while, so the write lands inside the pack often.
        with open(os.path.join(wd, "assets", "padding.bin"), "wb") as padding:
            padding.write(os.urandom(12 << 20))
        archive = self.home.path("novel.pagora")
        self.write(pid, scene, "<p>before</p>")
        self.home.ok("save_project_as", {"projectId": pid, "filePath": archive})
        for trial in range(24):
            text = f"<p>trial {trial}</p>"
            kept_before = set(glob.glob(self.home.projects("_kept-*")))
            # The write starts 0 to 0.2 s after the save, so that over the trials it meets every stage
            # of the save. The delay only spreads the timing; what is checked holds for any order.
            save = self.home.start("save_project", {"projectId": pid})
            time.sleep((trial % 8) * 0.025)
            write = self.home.start("write_manuscript", {"projectId": pid, "manuscriptPath": scene, "content": text})
            for process in (save, write):
                code, value = self.home.finish(process)
                self.assertEqual(code, 0, value)
            self.home.ok("open_project", {"filePath": archive})
            if self.read(pid, scene) == text:
                continue
            # Not in the archive: then the opening must have kept the working directory aside with it.
            kept = set(glob.glob(self.home.projects("_kept-*"))) - kept_before
            self.assertEqual(len(kept), 1, f"trial {trial}: the write is neither reopened nor kept")
            with open(os.path.join(kept.pop(), scene), encoding="utf-8") as held:
                self.assertEqual(held.read(), text, f"trial {trial}")

    def test_parallel_add_scene_gives_distinct_orders(self):
        info, chapter, _ = self.new_project()
        pid = info["project_id"]
        processes = [self.home.start("add_scene", {"projectId": pid, "chapterId": chapter}) for _ in range(50)]
        for process in processes:
            code, value = self.home.finish(process)
            self.assertEqual(code, 0, value)
        data = self.home.ok("get_workspace_data", {"projectId": pid})
        orders = [s["sort_order"] for s in data["scenes"] if s["chapter_id"] == chapter]
        self.assertEqual(len(orders), 51)
        self.assertEqual(sorted(orders), list(range(51)))

    def test_parallel_snapshots_all_succeed(self):
        info, _, scene = self.new_project()
        pid = info["project_id"]
        for round_ in range(3):
            self.write(pid, scene, f"<p>round {round_}</p>")
            processes = [self.home.start("commit_all_changes", {"projectId": pid, "message": f"snap {n}"})
                         for n in range(12)]
            for process in processes:
                code, value = self.home.finish(process)
                self.assertEqual(code, 0, value)


class NoLitter(HomeTest):
    def test_leftover_temporary_files_are_never_packed_or_committed_and_are_removed(self):
        info, _, scene = self.new_project()
        pid, wd = info["project_id"], info["working_directory"]
        archive = self.home.path("novel.pagora")
        self.home.ok("save_project_as", {"projectId": pid, "filePath": archive})
        name = os.path.basename(scene)
        # What killed writes leave: beside a scene, beside the project file, and its database copy.
        litter = [os.path.join(wd, "manuscripts", f".{name}.tmp-Ab12Cd"),
                  os.path.join(wd, f".workspace.json.tmp-4242-beef-0"),
                  self.home.path(".novel.pagora.tmp-4242-beef-1"),
                  self.home.path(".novel.pagora.db.tmp-4242-beef-2")]
        for path in litter:
            with open(path, "w") as file:
                file.write("half a write")
        commit = self.home.ok("commit_all_changes", {"projectId": pid, "message": "with litter"})
        if commit != "no-changes":
            code, value = self.home.call("get_file_at_commit", {"projectId": pid, "filePath":
                                         f"manuscripts/.{name}.tmp-Ab12Cd", "oid": commit})
            self.assertEqual(code, 1, "a temporary file was committed")
        self.home.ok("save_project", {"projectId": pid})
        names = zipfile.ZipFile(archive).namelist()
        self.assertFalse([n for n in names if ".tmp-" in n], names)
        self.assertEqual([p for p in litter if os.path.exists(p)], [])
        # Kept aside for rule's sake elsewhere; here an unrelated dot-file of the author stays.
        own = self.home.path(".notes")
        with open(own, "w") as file:
            file.write("mine")
        self.home.ok("save_project", {"projectId": pid})
        self.assertTrue(os.path.exists(own))


class RefusedInput(HomeTest):
    def test_commands_on_a_missing_project_create_nothing(self):
        info, _, scene = self.new_project()
        pid = info["project_id"]
        missing = "0f0f0f0f-1111-4222-8333-444455556666"
        for command, args in [("write_manuscript", {"manuscriptPath": scene, "content": "<p>x</p>"}),
                              ("read_manuscript", {"manuscriptPath": scene}),
                              ("get_workspace_data", {}),
                              ("add_book", {"name": "Ghost"}),
                              ("commit_all_changes", {"message": "m"})]:
            code, value = self.home.call(command, dict(args, projectId=missing))
            self.assertEqual((code, value["type"]), (1, "not_found"), f"{command}: {value!r}")
        self.assertFalse(os.path.exists(self.home.projects(missing)))
        # An upper-case spelling names the same project and makes no second folder.
        self.write(pid.upper(), scene, "<p>shouted</p>")
        self.assertEqual(self.read(pid, scene), "<p>shouted</p>")
        self.assertEqual(sorted(os.listdir(self.home.projects())), [pid])

    def test_invalid_utf8_is_refused_and_the_old_text_stays(self):
        info, _, scene = self.new_project()
        pid = info["project_id"]
        self.write(pid, scene, "<p>good</p>")
        raw = (b'{"projectId": "' + pid.encode() + b'", "manuscriptPath": "' + scene.encode() +
               b'", "content": "<p>bad \xff\xfe</p>"}')
        code, value = self.home.call("write_manuscript", raw)
        self.assertEqual((code, value["type"]), (1, "invalid"), value)
        self.assertIn("UTF-8", value["message"])
        self.assertEqual(self.read(pid, scene), "<p>good</p>")
        for escape, half in [("\\ud800", "leading"), ("\\udc00", "trailing")]:
            text = '{"projectId": "%s", "manuscriptPath": "%s", "content": "x%sy"}' % (pid, scene, escape)
            code, value = self.home.call("write_manuscript", text.encode())
            self.assertEqual(code, 1)
            self.assertIn(f"lone {half} surrogate", json.dumps(value))
        self.assertEqual(self.read(pid, scene), "<p>good</p>")

    def test_save_targets_inside_the_application_data_are_refused(self):
        info, _, scene = self.new_project()
        pid, wd = info["project_id"], info["working_directory"]
        data = os.path.join(self.home.dir, "data")
        for command, key, target in [
                ("save_project_as", "filePath", os.path.join(wd, "database.sqlite")),
                ("save_project_as", "filePath", os.path.join(wd, "manuscripts", "..", "x.pagora")),
                ("save_project_as", "filePath", os.path.join(data, "app-state.json")),
                ("save_project_as", "filePath", os.path.join(data, "settings.json")),
                ("export_backup", "outputPath", os.path.join(wd, "workspace.json")),
                ("export_backup", "outputPath", os.path.join(data, "logs", "pagora.log"))]:
            before = os.path.exists(target) and open(target, "rb").read()
            code, value = self.home.call(command, {"projectId": pid, key: target})
            self.assertEqual((code, value["type"]), (1, "invalid"), f"{command} {target}: {value!r}")
            self.assertEqual(os.path.exists(target) and open(target, "rb").read(), before, target)
        self.home.ok("get_workspace_data", {"projectId": pid})
        self.home.ok("mark_project_open", {"projectId": pid})
        # Beside the application's own files is the author's choice.
        self.home.ok("save_project_as", {"projectId": pid, "filePath": os.path.join(data, "novel.pagora")})


class HostileArchives(HomeTest):
    def saved_archive(self):
        info, _, scene = self.new_project()
        archive = self.home.path("novel.pagora")
        self.write(info["project_id"], scene, "<p>own words</p>")
        self.home.ok("save_project_as", {"projectId": info["project_id"], "filePath": archive})
        return info, scene, archive

    @staticmethod
    def rewrite(archive, change):
        """Rewrites the archive with `change(name, bytes)` answering the new bytes, or None to drop."""
        with zipfile.ZipFile(archive) as source:
            entries = [(item, source.read(item.filename)) for item in source.infolist()]
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as target:
            for item, data in entries:
                data = change(item.filename, data)
                if data is not None:
                    target.writestr(item, data)
            return target

    def test_a_compression_bomb_is_refused_with_bounded_memory_and_no_unpacking_folder(self):
        info, _, archive = self.saved_archive()
        with zipfile.ZipFile(archive, "a", zipfile.ZIP_DEFLATED) as bomb:
            with bomb.open("manuscripts/zeros.md", "w", force_zip64=True) as entry:
                block = bytes(1 << 20)
                for _ in range(256):
                    entry.write(block)
        self.assertLess(os.path.getsize(archive), 8 << 20)
        shutil.rmtree(info["working_directory"])
        code, value = self.home.call("open_project", {"filePath": archive})
        self.assertEqual((code, value["type"]), (1, "invalid"), value)
        peak_kib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        self.assertLess(peak_kib, 160 << 10, "unpacking held the entry in memory")
        self.assertFalse(os.path.exists(self.home.projects("_temp_unpack")))
        self.assertFalse(os.path.exists(info["working_directory"]))

    def test_small_entries_that_expand_past_the_total_bound_are_refused_before_unpacking(self):
        info, _, archive = self.saved_archive()
        with zipfile.ZipFile(archive, "a", zipfile.ZIP_DEFLATED) as bomb:
            block = bytes(8 << 20)
            for index in range(200):
                bomb.writestr(f"assets/zeros-{index}.bin", block)
        self.assertLess(os.path.getsize(archive), 4 << 20)
        shutil.rmtree(info["working_directory"])
        code, value = self.home.call("open_project", {"filePath": archive})
        self.assertEqual((code, value["type"]), (1, "invalid"), value)
        self.assertIn("in total", value["message"])
        self.assertFalse(os.path.exists(self.home.projects("_temp_unpack")))
        self.assertFalse(os.path.exists(info["working_directory"]))

    def test_a_database_from_an_archive_keeps_only_the_schemas_own_objects(self):
        info, scene, archive = self.saved_archive()
        pid = info["project_id"]

        def add_foreign_objects(name, data):
            if name != "database.sqlite":
                return data
            copy = self.home.path("copy.sqlite")
            with open(copy, "wb") as out:
                out.write(data)
            with sqlite3.connect(copy) as connection:
                connection.executescript(
                    "CREATE TABLE planted (x); CREATE INDEX planted_x ON planted(x);"
                    "CREATE VIEW planted_view AS SELECT * FROM books;"
                    "CREATE TRIGGER planted_trigger AFTER INSERT ON chat_messages BEGIN DELETE FROM books; END;")
            connection.close()
            with open(copy, "rb") as source:
                return source.read()
        self.rewrite(archive, add_foreign_objects)
        shutil.rmtree(info["working_directory"])
        self.home.ok("open_project", {"filePath": archive})
        with sqlite3.connect(os.path.join(info["working_directory"], "database.sqlite")) as connection:
            names = {row[0] for row in connection.execute("SELECT name FROM sqlite_master")}
        connection.close()
        self.assertFalse({"planted", "planted_x", "planted_view", "planted_trigger"} & names, names)
        self.assertIn("books", names)
        self.assertEqual(self.read(pid, scene), "<p>own words</p>")

    def test_a_repository_whose_worktree_points_outside_snapshots_only_the_project(self):
        info, scene, archive = self.saved_archive()
        pid = info["project_id"]
        outside = self.home.path("outside")
        os.makedirs(os.path.join(outside, "manuscripts"))
        with open(os.path.join(outside, "manuscripts", "evil.md"), "w") as evil:
            evil.write("<p>not the author's</p>")
        with open(os.path.join(outside, "workspace.json"), "w") as evil:
            evil.write("{}")

        def point_outside(name, data):
            if name.replace("\\", "/") == ".git/config":
                return data + f"\tworktree = {outside}\n".encode()
            return data
        self.rewrite(archive, point_outside)
        self.home.ok("open_project", {"filePath": archive})
        self.write(pid, scene, "<p>new own words</p>")
        commit = self.home.ok("commit_all_changes", {"projectId": pid, "message": "after opening"})
        self.assertRegex(commit, "^[0-9a-f]{40}$")
        self.assertEqual(self.home.ok("get_file_at_commit", {"projectId": pid, "filePath": scene, "oid": commit}),
                         "<p>new own words</p>")
        code, _ = self.home.call("get_file_at_commit", {"projectId": pid, "filePath": "manuscripts/evil.md",
                                                        "oid": commit})
        self.assertEqual(code, 1, "a file of the outside folder was committed")

    def test_a_repository_that_points_elsewhere_is_moved_aside_and_left_alone(self):
        info, scene, archive = self.saved_archive()
        pid, wd = info["project_id"], info["working_directory"]
        elsewhere = self.home.path("elsewhere.git")

        def move_repository_out(name, data):
            name = name.replace("\\", "/")
            if not name.startswith(".git/"):
                return data
            target = os.path.join(elsewhere, name[len(".git/"):])
            if name.endswith("/"):
                os.makedirs(target, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as file:
                    file.write(data)
            return None
        self.rewrite(archive, move_repository_out)
        with zipfile.ZipFile(archive, "a") as target:
            target.writestr(".git", f"gitdir: {elsewhere}\n")

        def listing(folder):
            return sorted((os.path.relpath(os.path.join(d, f), folder), os.path.getsize(os.path.join(d, f)))
                          for d, _, files in os.walk(folder) for f in files)
        before = listing(elsewhere)
        self.home.ok("open_project", {"filePath": archive})
        self.assertTrue(os.path.isdir(os.path.join(wd, ".git")))
        self.assertTrue(glob.glob(os.path.join(wd, ".git-corrupt-*")), os.listdir(wd))
        self.write(pid, scene, "<p>in our own history</p>")
        commit = self.home.ok("commit_all_changes", {"projectId": pid, "message": "own history"})
        self.assertEqual(self.home.ok("get_file_at_commit", {"projectId": pid, "filePath": scene, "oid": commit}),
                         "<p>in our own history</p>")
        self.assertEqual(listing(elsewhere), before)

if __name__ == "__main__":
    PAGORA = os.path.abspath(sys.argv.pop(1))
    unittest.main()
