#!/usr/bin/env python3
"""The built-in model side by side with sentence-transformers on PyTorch and with ONNX Runtime (the
same weights exported to ONNX in fp32), on the same texts, on one core and on all cores: sentences per
second, median (min, max) of rounds run in turn (one round of each program, then the next), and the
ratios of the medians. Two sets: 1,000 texts of mixed length, and 100 long texts (200-380 words).
Runs itself in the reference environment (scripts/reference-venv); the driver is the build's
pagora_builtin_model_bench (scripts/test builds it; BUILD_DIR names another build tree).
Usage: builtin_model_bench.py [--rounds N] [--set mixed|long|both]"""

import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODEL_DIR = os.path.join(ROOT, "resources", "models", "all-minilm-l6-v2")
CACHE = os.path.join(ROOT, ".cache")
BUILD = os.path.join(ROOT, os.environ.get("BUILD_DIR", "build"))

WORDS = ("the rain had not stopped for three days and mara counted drops that slid down window of lighthouse while "
         "her brother argued with radio somewhere beyond breakwater ship's horn answered low uncertain as if it too "
         "lost its way she wrote date in margin notebook crossed out again café naïve don't won't 1919 42").split()


def mixed_texts(count=1000, seed=105):
    """Mostly sentences and paragraphs, some single words, a few texts past 512 tokens."""
    rng = random.Random(seed)
    texts = []
    for index in range(count):
        kind = rng.random()
        if kind < 0.15:
            words = rng.randint(1, 4)
        elif kind < 0.60:
            words = rng.randint(8, 30)
        elif kind < 0.90:
            words = rng.randint(40, 150)
        elif kind < 0.98:
            words = rng.randint(200, 380)
        else:
            words = rng.randint(600, 900)
        text = " ".join(rng.choice(WORDS) for _ in range(words))
        texts.append(text[0].upper() + text[1:] + ".")
    return texts


def long_texts(count=100, seed=206):
    """Texts of 200-380 words, where attention's share of the work is largest."""
    rng = random.Random(seed)
    texts = []
    for _ in range(count):
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randint(200, 380)))
        texts.append(text[0].upper() + text[1:] + ".")
    return texts


def in_reference_env():
    python = subprocess.run([os.path.join(ROOT, "scripts", "reference-venv")], check=True, capture_output=True,
                            text=True).stdout.strip()
    venv = os.path.dirname(os.path.dirname(python))
    if os.path.realpath(sys.prefix) != os.path.realpath(venv):
        os.execv(python, [python] + sys.argv)


def timed_round(run, texts):
    """Sentences per second of one round."""
    started = time.perf_counter()
    run(texts)
    return len(texts) / (time.perf_counter() - started)


def ours(texts_file, threads):
    """One round of the driver (its model load and first batch untimed): sentences per second."""
    driver = os.path.join(BUILD, "pagora_builtin_model_bench")
    done = subprocess.run([driver, MODEL_DIR, texts_file, str(threads), "1"], check=True, capture_output=True,
                          text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])["sentences_per_second"]


def torch_runner(texts, threads):
    import torch
    from sentence_transformers import SentenceTransformer
    torch.set_num_threads(threads)
    model = SentenceTransformer(MODEL_DIR, device="cpu")
    model.max_seq_length = 512

    def run(batch):
        with torch.inference_mode():
            model.encode(batch, batch_size=32, show_progress_bar=False)

    run(texts[:32])  # warm-up, not timed
    return run


def onnx_model_path():
    path = os.path.join(CACHE, "all-minilm-l6-v2-fp32.onnx")
    if os.path.exists(path):
        return path
    import torch
    from transformers import AutoModel
    class Encoder(torch.nn.Module):
        def __init__(self):
            super().__init__()
            self.bert = AutoModel.from_pretrained(MODEL_DIR).eval()

        def forward(self, input_ids, attention_mask, token_type_ids):
            return self.bert(input_ids=input_ids, attention_mask=attention_mask,
                             token_type_ids=token_type_ids).last_hidden_state

    ids = torch.ones((2, 8), dtype=torch.int64)
    with torch.no_grad():
        torch.onnx.export(Encoder(), (ids, torch.ones_like(ids), torch.zeros_like(ids)), path, dynamo=False,
                          input_names=["input_ids", "attention_mask", "token_type_ids"],
                          output_names=["last_hidden_state"], opset_version=17,
                          dynamic_axes={name: {0: "batch", 1: "sequence"}
                                        for name in ("input_ids", "attention_mask", "token_type_ids",
                                                     "last_hidden_state")})
    return path


def onnx_runner(texts, threads):
    import numpy
    import onnxruntime
    from tokenizers import Tokenizer
    options = onnxruntime.SessionOptions()
    options.intra_op_num_threads = threads
    options.inter_op_num_threads = 1
    session = onnxruntime.InferenceSession(onnx_model_path(), options, providers=["CPUExecutionProvider"])
    tokenizer = Tokenizer.from_file(os.path.join(MODEL_DIR, "tokenizer.json"))
    tokenizer.enable_padding(pad_id=0, pad_token="[PAD]")
    tokenizer.enable_truncation(max_length=512)

    def run(batch_texts):
        # Longest first, as sentence-transformers orders its batches, so padding costs little.
        batch_texts = sorted(batch_texts, key=len, reverse=True)
        out = []
        for first in range(0, len(batch_texts), 32):
            encodings = tokenizer.encode_batch(batch_texts[first:first + 32])
            ids = numpy.array([e.ids for e in encodings], dtype=numpy.int64)
            mask = numpy.array([e.attention_mask for e in encodings], dtype=numpy.int64)
            states = session.run(None, {"input_ids": ids, "attention_mask": mask,
                                        "token_type_ids": numpy.zeros_like(ids)})[0]
            weights = mask[:, :, None].astype(numpy.float32)
            pooled = (states * weights).sum(1) / weights.sum(1)
            out.append(pooled / numpy.linalg.norm(pooled, axis=1, keepdims=True))
        return out

    run(texts[:32])  # warm-up, not timed
    return run


def span(rates):
    return "%8.1f (%.1f-%.1f)" % (statistics.median(rates), min(rates), max(rates))


def compare(name, texts, rounds, cores):
    """Prints each thread count's row as soon as its rounds are done."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as out:
        json.dump(texts, out)
        texts_file = out.name
    print("%s, batches of 32, %d interleaved rounds; sentences per second, median (min-max)" % (name, rounds))
    print("%-8s %24s %24s %24s %11s %15s" % ("threads", "built-in", "pytorch", "onnxruntime", "vs pytorch",
                                              "vs onnxruntime"), flush=True)
    try:
        for threads in (1, cores):
            torch_run, onnx_run = torch_runner(texts, threads), onnx_runner(texts, threads)
            rates = {"built-in": [], "pytorch": [], "onnxruntime": []}
            for _ in range(rounds):
                rates["built-in"].append(ours(texts_file, threads))
                rates["pytorch"].append(timed_round(torch_run, texts))
                rates["onnxruntime"].append(timed_round(onnx_run, texts))
            ours_median = statistics.median(rates["built-in"])
            print("%-8s %24s %24s %24s %10.2fx %14.2fx" % (
                threads, span(rates["built-in"]), span(rates["pytorch"]), span(rates["onnxruntime"]),
                ours_median / statistics.median(rates["pytorch"]), ours_median / statistics.median(rates["onnxruntime"])),
                flush=True)
    finally:
        os.unlink(texts_file)


def main():
    in_reference_env()
    rounds = 5
    if "--rounds" in sys.argv:
        rounds = int(sys.argv[sys.argv.index("--rounds") + 1])
    chosen = sys.argv[sys.argv.index("--set") + 1] if "--set" in sys.argv else "both"
    driver = os.path.join(BUILD, "pagora_builtin_model_bench")
    if not os.access(driver, os.X_OK):
        sys.exit(f"{driver} is missing: build the target pagora_builtin_model_bench first (scripts/test does)")
    cores = len(os.sched_getaffinity(0))
    if chosen in ("mixed", "both"):
        compare("1,000 texts of mixed length", mixed_texts(), rounds, cores)
    if chosen in ("long", "both"):
        compare("100 long texts (200-380 words)", long_texts(), rounds, cores)


if __name__ == "__main__":
    main()
