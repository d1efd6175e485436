#!/usr/bin/env python3
"""The built-in model side by side with sentence-transformers on PyTorch and with ONNX Runtime (the
same weights exported to ONNX in fp32), on the same 1,000 texts of mixed length, on one core and on
all cores: sentences per second and the ratios. Runs itself in the reference environment
(scripts/reference-venv) and builds its driver in build/. Usage: builtin_model_bench.py [--rounds N]"""

import json
import os
import random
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


def in_reference_env():
    python = subprocess.run([os.path.join(ROOT, "scripts", "reference-venv")], check=True, capture_output=True,
                            text=True).stdout.strip()
    venv = os.path.dirname(os.path.dirname(python))
    if os.path.realpath(sys.prefix) != os.path.realpath(venv):
        os.execv(python, [python] + sys.argv)


def timed(run, texts, rounds):
    run(texts[:32])  # warm-up, not timed
    best = float("inf")
    for _ in range(rounds):
        started = time.perf_counter()
        run(texts)
        best = min(best, time.perf_counter() - started)
    return len(texts) / best


def ours(texts_file, threads, rounds):
    driver = os.path.join(BUILD, "pagora_builtin_model_bench")
    done = subprocess.run([driver, MODEL_DIR, texts_file, str(threads), str(rounds)], check=True, capture_output=True,
                          text=True)
    return json.loads(done.stdout.strip().splitlines()[-1])["sentences_per_second"]


def torch_rate(texts, threads, rounds):
    import torch
    from sentence_transformers import SentenceTransformer
    torch.set_num_threads(threads)
    model = SentenceTransformer(MODEL_DIR, device="cpu")
    model.max_seq_length = 512
    with torch.inference_mode():
        return timed(lambda batch: model.encode(batch, batch_size=32, show_progress_bar=False), texts, rounds)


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


def onnx_rate(texts, threads, rounds):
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

    return timed(run, texts, rounds)


def main():
    in_reference_env()
    rounds = 3
    if "--rounds" in sys.argv:
        rounds = int(sys.argv[sys.argv.index("--rounds") + 1])
    subprocess.run(["cmake", "--build", BUILD, "--target", "pagora_builtin_model_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    texts = mixed_texts()
    cores = len(os.sched_getaffinity(0))
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as out:
        json.dump(texts, out)
        texts_file = out.name
    rows = {}
    try:
        for threads in (1, cores):
            rows[threads] = {
                "built-in": ours(texts_file, threads, rounds),
                "pytorch": torch_rate(texts, threads, rounds),
                "onnxruntime": onnx_rate(texts, threads, rounds),
            }
    finally:
        os.unlink(texts_file)
    print("1,000 texts of mixed length, batches of 32, best of %d rounds; sentences per second" % rounds)
    print("%-10s %12s %12s %12s %14s %16s" % ("threads", "built-in", "pytorch", "onnxruntime", "vs pytorch",
                                              "vs onnxruntime"))
    for threads, row in rows.items():
        print("%-10s %12.1f %12.1f %12.1f %13.2fx %15.2fx" % (
            threads, row["built-in"], row["pytorch"], row["onnxruntime"], row["built-in"] / row["pytorch"],
            row["built-in"] / row["onnxruntime"]))


if __name__ == "__main__":
    main()
