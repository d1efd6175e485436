#!/usr/bin/env python3
"""`pagora serve` bounds what a page may send, from outside.

A 1 GB /ipc/invoke body is answered 413 before it is read, and the server's peak memory stays under
200 MB. While 100 connections send their bodies a byte at a time, and while 1,000 connections open and
send nothing, an authenticated call is still answered (the time it took is printed).

usage: serve_bounds_test.py PAGORA_BINARY
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

BINARY = sys.argv[1]
PEAK_BOUND_KB = 200 * 1024
GB = 1 << 30


def status_kb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(key + ":"))


def head(port, token, length):
    return (f"POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
            f"X-Pagora-Token: {token}\r\nContent-Length: {length}\r\n\r\n").encode()


def read_status(connection, timeout):
    connection.settimeout(timeout)
    data = b""
    while b"\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            break
        data += chunk
    return data.split(b"\r\n", 1)[0].decode()


def timed_call(port, token):
    """An authenticated get_settings on a new connection: its status line and the seconds it took."""
    body = json.dumps({"cmd": "get_settings", "args": {}, "client": "page"}).encode()
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(head(port, token, len(body)) + body)
        line = read_status(connection, 60)
    return line, time.monotonic() - started


def huge_body_is_refused(port, token, pid):
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(head(port, token, GB))
        connection.setblocking(False)
        block = b"x" * (1 << 20)
        sent = 0
        answer = b""
        # Sends like a client that does not wait, until the answer comes or the whole gigabyte went.
        while b"\r\n" not in answer and sent < GB:
            try:
                sent += connection.send(block)
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                break
            try:
                answer += connection.recv(4096)
            except BlockingIOError:
                pass
        connection.setblocking(True)
        if b"\r\n" not in answer:
            answer += connection.recv(4096)
    assert answer.startswith(b"HTTP/1.1 413"), answer[:200]
    peak = status_kb(pid, "VmHWM")
    print(f"1 GB body: 413 after {sent / 1048576:.0f} MB sent; server peak {peak / 1024:.0f} MB "
          f"(bound {PEAK_BOUND_KB // 1024} MB)")
    assert peak < PEAK_BOUND_KB, peak


def slow_bodies_hold_no_worker(port, token):
    stop = threading.Event()
    connections = []
    for _ in range(100):
        connection = socket.create_connection(("127.0.0.1", port))
        connection.sendall(head(port, token, 1000) + b"{")
        connections.append(connection)

    def drip():
        while not stop.wait(2):
            for connection in connections:
                try:
                    connection.send(b" ")
                except OSError:
                    pass
    dripper = threading.Thread(target=drip, daemon=True)
    dripper.start()
    try:
        time.sleep(0.5)
        line, took = timed_call(port, token)
        assert line.startswith("HTTP/1.1 200"), line
        print(f"100 slow bodies: an authenticated call answered in {took:.2f} s")
        # Well inside the slow bodies' own deadline: they hold no worker the call needed.
        assert took < 10, took
    finally:
        stop.set()
        dripper.join()
        for connection in connections:
            connection.close()


def idle_connections_leave_room(port, token):
    connections = [socket.create_connection(("127.0.0.1", port)) for _ in range(1000)]
    try:
        line, took = timed_call(port, token)
        assert line.startswith("HTTP/1.1 200"), line
        print(f"1,000 idle connections: an authenticated call answered in {took:.2f} s")
    finally:
        for connection in connections:
            connection.close()


def main():
    data = tempfile.mkdtemp(prefix="pagora-serve-bounds-")
    env = dict(os.environ, PAGORA_DATA_DIR=data)
    server = subprocess.Popen([BINARY, "serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        address = re.search(r"http://127\.0\.0\.1:(\d+)/\?token=(\S+)", line)
        assert address, line
        port, token = int(address.group(1)), address.group(2)
        huge_body_is_refused(port, token, server.pid)
        slow_bodies_hold_no_worker(port, token)
        idle_connections_leave_room(port, token)
        line, _ = timed_call(port, token)
        assert line.startswith("HTTP/1.1 200"), line
    finally:
        server.terminate()
        server.wait(30)


if __name__ == "__main__":
    main()
