#!/usr/bin/env python3
"""The outline's answer on a long book: `get_workspace_data` of SCENES scenes in chapters of ten (bench/long_book.py),
served on one kept-alive connection to `pagora serve` and through whole `pagora call`s, in interleaved runs. Beside it
in the same runs: Python writing the same answer (`json.dumps` of its value, compact, as the program writes it) and a
minimal Python HTTP server answering the same body, the references for writing the answer and for its round trip;
with --against, another build of the program (such as one before a change) served and called the same way, each
program on a data folder and book of its own.

usage: workspace_data_bench.py [path/to/pagora] [--runs N] [--scenes N] [--against path/to/pagora]
       (defaults: build/pagora, 15 runs, 5000 scenes)
"""
import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from bench_support import Bench
from served_call_bench import reference_server

HERE = os.path.dirname(os.path.abspath(__file__))


class Program:
    """One build of the program on a data folder of its own, holding the long book, served and called."""

    def __init__(self, name, binary, scenes):
        self.name, self.binary = name, binary
        self.home = tempfile.mkdtemp(prefix="pagora-bench-outline-")
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.home)
        project = json.loads(self.run("create_project", {"name": "Long Book"}))
        subprocess.run([sys.executable, os.path.join(HERE, "long_book.py"),
                        os.path.join(project["working_directory"], "database.sqlite"), project["working_directory"],
                        str(scenes)], check=True, stdout=subprocess.DEVNULL)
        self.arguments = {"projectId": project["project_id"]}
        self.server = subprocess.Popen([binary, "serve", "--port", "0"], env=self.env, stdout=subprocess.PIPE,
                                       text=True)
        line = self.server.stdout.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=(\S+)", line)
        if not found:
            sys.exit(f"no address from {binary} serve: {line!r}")
        port, token = int(found.group(1)), found.group(2)
        self.body = json.dumps({"cmd": "get_workspace_data", "args": self.arguments}).encode()
        self.headers = {"Content-Type": "application/json", "X-Pagora-Token": token, "Host": f"127.0.0.1:{port}"}
        self.connection = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
        self.served_reply = self.served()[1]
        self.called_reply = self.run("get_workspace_data", self.arguments)
        self.timings = {"served": [], "called": []}

    def run(self, command, arguments):
        done = subprocess.run([self.binary, "call", command, json.dumps(arguments)], capture_output=True, env=self.env)
        if done.returncode != 0:
            sys.exit(f"{self.name}: {command} failed: {done.stdout[:300]!r} {done.stderr[-300:]!r}")
        return done.stdout

    def served(self):
        """One served call: (seconds, the answer's body)."""
        started = time.perf_counter()
        self.connection.request("POST", "/ipc/invoke", body=self.body, headers=self.headers)
        reply = self.connection.getresponse()
        data = reply.read()
        elapsed = time.perf_counter() - started
        if reply.status != 200:
            sys.exit(f"{self.name}: status {reply.status}: {data[:200]!r}")
        return elapsed, data

    def warm(self):
        """A small call just before the timed one, on a fresh connection when the server let the last one go."""
        body = json.dumps({"cmd": "get_app_version"}).encode()
        for attempt in range(2):
            try:
                self.connection.request("POST", "/ipc/invoke", body=body, headers=self.headers)
                self.connection.getresponse().read()
                return
            except (http.client.HTTPException, OSError):
                self.connection.close()
        sys.exit(f"{self.name}: the server does not answer")

    def time_once(self):
        self.warm()
        self.timings["served"].append(self.served()[0])
        started = time.perf_counter()
        self.run("get_workspace_data", self.arguments)
        self.timings["called"].append(time.perf_counter() - started)

    def close(self):
        self.connection.close()
        self.server.terminate()
        self.server.wait(10)
        shutil.rmtree(self.home, ignore_errors=True)


def figure(values):
    return (f"median {statistics.median(values) * 1000:7.1f} ms   "
            f"(min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")


def main():
    bench = Bench(options=("scenes", "against"))
    runs = bench.runs if "runs" in bench.options else 15
    scenes = int(bench.options.get("scenes", 5000))
    programs = []
    try:
        programs.append(Program("this build", bench.binary, scenes))
        if "against" in bench.options:
            programs.append(Program("against", bench.options["against"], scenes))
        own = programs[0]
        value = json.loads(own.called_reply)
        if own.served_reply != b'{"ok":true,"value":' + own.called_reply.rstrip(b"\n") + b"}":
            sys.exit("the served answer is not the called one in its envelope")
        reference = reference_server(own.served_reply)
        plain = http.client.HTTPConnection("127.0.0.1", reference.server_address[1], timeout=60)
        written, round_trips = [], []
        for _ in range(runs):
            for program in programs:
                program.time_once()
            started = time.perf_counter()
            json.dumps(value, ensure_ascii=False, separators=(",", ":"))
            written.append(time.perf_counter() - started)
            started = time.perf_counter()
            plain.request("POST", "/", body=own.body, headers={"Content-Type": "application/json"})
            plain.getresponse().read()
            round_trips.append(time.perf_counter() - started)
        reference.shutdown()
        print(f"get_workspace_data of {scenes} scenes: answer {len(own.called_reply)} bytes, {runs} interleaved runs")
        for program in programs:
            print(f"{program.name + ' (' + program.binary + ')'}")
            print(f"  served call          {figure(program.timings['served'])}")
            print(f"  pagora call          {figure(program.timings['called'])}")
        print("references")
        print(f"  Python json.dumps    {figure(written)}")
        print(f"  Python server        {figure(round_trips)}")
    finally:
        for program in programs:
            program.close()
        bench.close()


if __name__ == "__main__":
    main()
