#!/usr/bin/env python3
"""Served call round trip: 300 `read_manuscript` calls on one kept-alive connection to `pagora serve`, beside
the same number of requests from Python's http.client to a minimal Python HTTP server answering a body of
the same size, one call to each in turn; medians (min, max). The aim: the served median within 3 times the
reference's.

usage: served_call_bench.py [path/to/pagora] [--runs N]   (N: calls per side, default 300)
"""
import http.client
import http.server
import json
import re
import statistics
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
from bench_support import Bench


def timed_request(connection, method, path, body, headers):
    started = time.perf_counter()
    connection.request(method, path, body=body, headers=headers)
    reply = connection.getresponse()
    data = reply.read()
    elapsed = time.perf_counter() - started
    if reply.status != 200:
        sys.exit(f"{path}: status {reply.status}: {data[:200]!r}")
    return elapsed


def reference_server(answer):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def do_POST(self):
            self.rfile.read(int(self.headers.get("Content-Length", 0)))
            # Head and body in one write, as a server without the acknowledgement stall answers.
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
                             % len(answer) + answer)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    bench = Bench()
    count = bench.runs if "--runs" in sys.argv else 300
    try:
        project = bench.call("create_project", {"name": "Round trips"})[0]["project_id"]
        path = "manuscripts/round-trip.md"
        bench.call("write_manuscript", {"projectId": project, "manuscriptPath": path, "content": bench.scene_html(3)})
        server = subprocess.Popen([bench.binary, "serve", "--port", "0"], env=bench.env, stdout=subprocess.PIPE, text=True)
        try:
            line = server.stdout.readline()
            found = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=(\S+)", line)
            if not found:
                sys.exit(f"no address from pagora serve: {line!r}")
            port, token = int(found.group(1)), found.group(2)
            # Bytes, so http.client sends the request's head and body in one write.
            body = json.dumps({"cmd": "read_manuscript", "args": {"projectId": project, "manuscriptPath": path}}).encode()
            headers = {"Content-Type": "application/json", "X-Pagora-Token": token, "Host": f"127.0.0.1:{port}"}
            served = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
            served.request("POST", "/ipc/invoke", body=body, headers=headers)
            first = served.getresponse()
            answer = first.read()
            sock = served.sock
            reference = reference_server(answer)
            plain = http.client.HTTPConnection("127.0.0.1", reference.server_address[1], timeout=30)
            plain_headers = {"Content-Type": "application/json"}
            timed_request(plain, "POST", "/", body, plain_headers)
            # One call to each in turn, so a busy moment of the machine weighs on both alike.
            served_timings, reference_timings = [], []
            for _ in range(count):
                served_timings.append(timed_request(served, "POST", "/ipc/invoke", body, headers))
                reference_timings.append(timed_request(plain, "POST", "/", body, plain_headers))
            if served.sock is not sock:
                sys.exit("pagora serve closed the kept-alive connection")
            reference.shutdown()
        finally:
            server.terminate()
            server.wait(10)
        print(f"{count} calls on one connection each, in turn, answer {len(answer)} bytes")
        for name, values in (("pagora serve", served_timings), ("Python reference", reference_timings)):
            print(f"{name:18} median {statistics.median(values) * 1000:7.3f} ms   "
                  f"(min {min(values) * 1000:.3f}, max {max(values) * 1000:.3f})")
        ratio = statistics.median(served_timings) / statistics.median(reference_timings)
        print(f"ratio of medians: {ratio:.2f} (aim: within 3)")
    finally:
        bench.close()


if __name__ == "__main__":
    main()
