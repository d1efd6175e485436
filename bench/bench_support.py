"""What the `pagora call` benchmarks share: arguments, a scratch data folder, timed calls, scene text, medians."""
import atexit, json, os, random, shutil, statistics, subprocess, sys, tempfile, time

WORDS = "the quick brown fox jumps over a lazy dog while rain falls softly on old stone".split()


class Bench:
    """usage: script [path/to/pagora] [--runs N] [--OPTION VALUE …]; a fresh data folder that `close()` removes.

    `options` names the script's own valued options (without "--"); their values are in `self.options`, so
    they may stand before or after the program's path."""

    def __init__(self, options=()):
        args = sys.argv[1:]
        self.runs = 9
        self.options = {}
        for name in ("runs",) + tuple(options):
            flag = "--" + name
            if flag in args:
                i = args.index(flag)
                if i + 1 >= len(args):
                    sys.exit(f"{flag} needs a value")
                self.options[name] = args[i + 1]
                del args[i:i + 2]
        if "runs" in self.options:
            self.runs = int(self.options["runs"])
        unknown = [arg for arg in args if arg.startswith("--")]
        if unknown or len(args) > 1:
            sys.exit(f"unexpected arguments: {' '.join(args)}")
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        self.binary = args[0] if args else os.path.join(root, "build", "pagora")
        self.home = tempfile.mkdtemp(prefix="pagora-bench-")
        self.env = dict(os.environ, PAGORA_DATA_DIR=self.home)
        self.rng = random.Random(7)

    def call(self, command, arguments):
        """Runs one whole `pagora call`; answers (value, seconds). A failure ends the benchmark."""
        started = time.perf_counter()
        done = subprocess.run([self.binary, "call", command, json.dumps(arguments)], capture_output=True, text=True,
                              env=self.env)
        elapsed = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit(f"{command} failed: {done.stdout} {done.stderr[-300:]}")
        return json.loads(done.stdout), elapsed

    def scene_html(self, paragraphs, words_per_paragraph=60):
        return "".join("<p>" + " ".join(self.rng.choice(WORDS) for _ in range(words_per_paragraph)) + "</p>"
                       for _ in range(paragraphs))

    def close(self):
        shutil.rmtree(self.home, ignore_errors=True)


def report(heading, timings, width=16):
    print(heading)
    for name, values in timings.items():
        print(f"{name:{width}} median {statistics.median(values) * 1000:7.1f} ms   "
              f"(min {min(values) * 1000:.1f}, max {max(values) * 1000:.1f})")


LAUNCHER_SOURCE = r"""
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
/* launch STATS PROGRAM ARGS...: runs the program and writes its peak resident KiB and CPU seconds
   (its own and its waited-for children's) to STATS. Being small, its own pages never set the peak. */
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    pid_t pid = fork();
    if (pid == 0) { execv(argv[2], argv + 2); _exit(127); }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) return 2;
    FILE* out = fopen(argv[1], "w");
    if (!out) return 2;
    fprintf(out, "%ld %.6f\n", usage.ru_maxrss,
            usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
"""
_launcher = None


def launcher():
    """The measuring launcher, compiled once per run into a scratch folder (never the build tree)."""
    global _launcher
    if _launcher is None:
        folder = tempfile.mkdtemp(prefix="pagora-bench-launch-")
        atexit.register(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "launch.c"), "w") as out:
            out.write(LAUNCHER_SOURCE)
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-o", os.path.join(folder, "launch"),
                        os.path.join(folder, "launch.c")], check=True)
        _launcher = os.path.join(folder, "launch")
    return _launcher


def measured_run(argv, env=None, stdin=None, cwd=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    """Runs one process: (completed process, wall seconds, CPU seconds, peak resident MiB), the CPU and the peak
    of that program and its children alone; `stdin` is bytes or text to write to it, or an open file. A forked
    Python child keeps Python's pages in its high-water mark, so peaks read through wait4 from here would be
    this script's; the launcher's are not."""
    program = argv[0] if os.sep in argv[0] else shutil.which(argv[0]) or argv[0]
    with tempfile.NamedTemporaryFile(prefix="pagora-bench-stats-", delete=False) as stats:
        stats_path = stats.name
    try:
        started = time.perf_counter()
        feed = {"input": stdin} if stdin is None or isinstance(stdin, (bytes, str)) else {"stdin": stdin}
        done = subprocess.run([launcher(), stats_path, program] + list(argv[1:]), env=env, cwd=cwd, stdout=stdout,
                              stderr=stderr, **feed)
        elapsed = time.perf_counter() - started
        with open(stats_path) as source:
            fields = source.read().split()
    finally:
        os.unlink(stats_path)
    peak_kib, cpu = (int(fields[0]), float(fields[1])) if len(fields) == 2 else (0, 0.0)
    return done, elapsed, cpu, peak_kib / 1024


DESKTOP_BRIDGE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "desktop",
                              "probe_bridge.js")


def desktop_probe(binary, env, work, prelude, probe, timeout):
    """Runs the desktop window under Xvfb in `work` with `prelude`, the test bridge and the probe script `probe`
    in its test dump; answers the probe's result, or exits with what the window said."""
    dump = os.path.join(work, "dump")
    shutil.rmtree(dump, ignore_errors=True)
    os.makedirs(dump)
    with open(os.path.join(dump, "probe.js"), "w") as script:
        script.write(prelude)
        script.write(open(DESKTOP_BRIDGE).read())
        script.write(open(probe).read())
    env = dict(env, PAGORA_TEST_DUMP=dump, HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=os.path.join(work, "runtime"),
               NO_AT_BRIDGE="1")
    for folder in ("home", "runtime"):
        os.makedirs(os.path.join(work, folder), mode=0o700, exist_ok=True)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    window = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", os.path.abspath(binary)], cwd=work,
                            env=env, timeout=timeout, capture_output=True, text=True)
    events_file = os.path.join(dump, "events.jsonl")
    events = [json.loads(line) for line in open(events_file)] if os.path.exists(events_file) else []
    result = next((e["payload"] for e in events if e["event"] == "pagora-test://result"), None)
    if not result or "error" in result:
        sys.exit(f"{result and result.get('error')} {os.listdir(dump)} {window.stderr[-1500:]}")
    return result
