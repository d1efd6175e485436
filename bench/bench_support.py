"""What the `pagora call` benchmarks share: arguments, a scratch data folder, timed calls, scene text, medians."""
import json, os, random, shutil, statistics, subprocess, sys, tempfile, time

WORDS = "the quick brown fox jumps over a lazy dog while rain falls softly on old stone".split()


class Bench:
    """usage: script [path/to/pagora] [--runs N]; a fresh data folder that `close()` removes."""

    def __init__(self):
        args = sys.argv[1:]
        self.runs = 9
        if "--runs" in args:
            i = args.index("--runs"); self.runs = int(args[i + 1]); del args[i:i + 2]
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
