"""An accepted plan (an outline preview, a batch of proposals) applies whole or not at all, also when
the process is killed part-way; driven through `pagora call`.

Usage: accepted_plans_crash_test.py PAGORA_EXECUTABLE
"""
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

PAGORA = None
CALL_TIMEOUT = 300
ROUNDS = 4


class Home:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pagora-plans-")
        self.data = os.path.join(self.dir, "data")
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.data, HOME=os.path.join(self.dir, "home"))
        os.makedirs(self.env["HOME"])

    def call(self, command, args=None):
        done = subprocess.run([PAGORA, "call", command, "-"], input=json.dumps(args or {}).encode(),
                              capture_output=True, env=self.env, timeout=CALL_TIMEOUT)
        text = done.stdout.decode("utf-8").strip()
        return done.returncode, json.loads(text) if text else None

    def ok(self, command, args=None):
        code, value = self.call(command, args)
        assert code == 0, f"{command}: {value!r}"
        return value

    def start(self, command, args):
        process = subprocess.Popen([PAGORA, "call", command, "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=self.env)
        process.stdin.write(json.dumps(args).encode())
        process.stdin.close()
        return process


def writer_busy(database):
    """Whether another connection holds the database's write lock: a write transaction is under way."""
    connection = sqlite3.connect(database, timeout=0, isolation_level=None)
    try:
        connection.execute("BEGIN IMMEDIATE")
        connection.execute("ROLLBACK")
        return False
    except sqlite3.OperationalError as error:
        return "locked" in str(error) or "busy" in str(error)
    finally:
        connection.close()


def kill_while_writing(process, database, seen_needed, deadline_seconds=120):
    """Kills the process once the write lock has been seen held `seen_needed` times; answers whether it
    was killed (False: it ended on its own first)."""
    seen = 0
    deadline = time.monotonic() + deadline_seconds
    while process.poll() is None and time.monotonic() < deadline:
        if writer_busy(database):
            seen += 1
            if seen >= seen_needed:
                process.send_signal(signal.SIGKILL)
                process.wait(CALL_TIMEOUT)
                return process.returncode == -signal.SIGKILL
    if process.poll() is None:
        process.kill()
        process.wait(CALL_TIMEOUT)
        raise AssertionError("the call neither wrote nor ended in time")
    return False


class AcceptedPlans(unittest.TestCase):
    def setUp(self):
        self.home = Home()

    def tearDown(self):
        shutil.rmtree(self.home.dir, ignore_errors=True)

    def project(self):
        pid = self.home.ok("create_project", {"name": "Crash"})["project_id"]
        data = self.home.ok("get_workspace_data", {"projectId": pid})
        database = os.path.join(self.home.data, "projects", pid, "database.sqlite")
        return pid, data["books"][0]["id"], database

    def check(self, database, sql, whole):
        connection = sqlite3.connect(database)
        try:
            self.assertEqual(connection.execute("PRAGMA integrity_check").fetchone()[0], "ok")
            (found,) = connection.execute(sql).fetchone()
            self.assertIn(found, (0, whole), "part of the plan was applied")
            return found
        finally:
            connection.close()

    def run_rounds(self, start, sql, whole):
        random.seed(50)
        killed = 0
        for round_index in range(ROUNDS):
            with self.subTest(round=round_index):
                pid, book, database = self.project()
                process = start(pid, book)
                # The first round kills as soon as the transaction shows; the others at a later point.
                if kill_while_writing(process, database, 1 if round_index == 0 else random.randint(2, 400)):
                    killed += 1
                    self.check(database, sql, whole)
                else:
                    self.assertEqual(process.returncode, 0)
                    self.assertEqual(self.check(database, sql, whole), whole)
                # The project opens and reads afterwards.
                self.home.ok("get_workspace_data", {"projectId": pid})
        self.assertGreater(killed, 0, "no round was killed while the plan was being applied")

    def test_an_outline_of_3000_operations_applies_whole_or_not_at_all(self):
        operations = [{"action": "add_chapter", "chapter_name": f"Act-{index:04d}"} for index in range(3000)]

        def start(pid, book):
            return self.home.start("apply_outline_preview", {"projectId": pid, "bookId": book,
                                                             "operations": operations})

        self.run_rounds(start, "SELECT COUNT(*) FROM chapters WHERE name LIKE 'Act-%'", 3000)

    def test_a_batch_of_500_proposals_applies_whole_or_not_at_all(self):
        proposals = [{"tool_name": "create_character",
                      "arguments": {"name": f"Crew {index:03d}", "description": "A sailor. " * 40}}
                     for index in range(500)]

        def start(pid, book):
            return self.home.start("execute_batch", {"projectId": pid, "proposals": proposals, "bookId": book,
                                                     "sceneId": None})

        self.run_rounds(start, "SELECT COUNT(*) FROM characters WHERE name LIKE 'Crew %'", 500)


if __name__ == "__main__":
    PAGORA = sys.argv.pop(1)
    unittest.main()
