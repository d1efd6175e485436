#!/usr/bin/env python3
"""Writes a tiny BERT model folder (config.json, tokenizer.json, model.safetensors) with random
weights and the built-in model's architecture: hidden size 32, two layers, four heads, a small
vocabulary. The same seed gives the same files. Usage: make_tiny_model.py FOLDER [SEED]"""

import json
import os
import random
import struct
import sys

HIDDEN = 32
LAYERS = 2
HEADS = 4
INTERMEDIATE = 64
POSITIONS = 512
TYPES = 2

SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
WORDS = ["the", "cat", "sat", "on", "mat", "dog", "ran", "a", "an", "and", "to", "of", "in", "it",
         "is", "was", "he", "she", "they", "said", "hello", "world", "book", "night", "door", "cafe",
         "un", "##able", "##ing", "##ed", "##s", "##ly", "##er", "don", "t", "s"]
PUNCTUATION = list(".,!?'\"-:;()[]")
LETTERS = [chr(c) for c in range(ord("a"), ord("z") + 1)] + [str(d) for d in range(10)]


def vocabulary():
    tokens = list(SPECIALS)
    for token in WORDS + PUNCTUATION + LETTERS + ["##" + letter for letter in LETTERS]:
        if token not in tokens:
            tokens.append(token)
    return {token: index for index, token in enumerate(tokens)}


def tokenizer_json(vocab):
    added = [{"id": vocab[token], "content": token, "single_word": False, "lstrip": False, "rstrip": False,
              "normalized": False, "special": True} for token in SPECIALS]
    return {
        "version": "1.0",
        # The file's own settings, which the program replaces with its own.
        "truncation": {"max_length": 128, "strategy": "LongestFirst", "stride": 0},
        "padding": {"strategy": {"Fixed": 128}, "direction": "Right", "pad_to_multiple_of": None, "pad_id": 0,
                    "pad_type_id": 0, "pad_token": "[PAD]"},
        "added_tokens": added,
        "normalizer": {"type": "BertNormalizer", "clean_text": True, "handle_chinese_chars": True,
                       "strip_accents": None, "lowercase": True},
        "pre_tokenizer": {"type": "BertPreTokenizer"},
        "post_processor": {
            "type": "TemplateProcessing",
            "single": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                       {"SpecialToken": {"id": "[SEP]", "type_id": 0}}],
            "pair": [{"SpecialToken": {"id": "[CLS]", "type_id": 0}}, {"Sequence": {"id": "A", "type_id": 0}},
                     {"SpecialToken": {"id": "[SEP]", "type_id": 0}}, {"Sequence": {"id": "B", "type_id": 1}},
                     {"SpecialToken": {"id": "[SEP]", "type_id": 1}}],
            "special_tokens": {name: {"id": name, "ids": [vocab[name]], "tokens": [name]}
                               for name in ("[CLS]", "[SEP]")},
        },
        "decoder": {"type": "WordPiece", "prefix": "##", "cleanup": True},
        "model": {"type": "WordPiece", "unk_token": "[UNK]", "continuing_subword_prefix": "##",
                  "max_input_chars_per_word": 100, "vocab": vocab},
    }


def config_json(vocab_size):
    return {
        "architectures": ["BertModel"], "attention_probs_dropout_prob": 0.1, "hidden_act": "gelu",
        "hidden_dropout_prob": 0.1, "hidden_size": HIDDEN, "initializer_range": 0.02,
        "intermediate_size": INTERMEDIATE, "layer_norm_eps": 1e-12, "max_position_embeddings": POSITIONS,
        "model_type": "bert", "num_attention_heads": HEADS, "num_hidden_layers": LAYERS, "pad_token_id": 0,
        "position_embedding_type": "absolute", "type_vocab_size": TYPES, "use_cache": True,
        "vocab_size": vocab_size,
    }


def tensors(vocab_size, rng):
    def normal(*shape, scale=0.5):
        count = 1
        for dimension in shape:
            count *= dimension
        return ("F32", list(shape), [rng.gauss(0.0, scale) for _ in range(count)])

    def norm(prefix):
        return {prefix + ".weight": ("F32", [HIDDEN], [1.0 + rng.gauss(0.0, 0.1) for _ in range(HIDDEN)]),
                prefix + ".bias": normal(HIDDEN, scale=0.1)}

    out = {
        "embeddings.position_ids": ("I64", [1, POSITIONS], list(range(POSITIONS))),
        "embeddings.word_embeddings.weight": normal(vocab_size, HIDDEN),
        "embeddings.position_embeddings.weight": normal(POSITIONS, HIDDEN, scale=0.2),
        # Kept as half floats, which the reader converts.
        "embeddings.token_type_embeddings.weight": ("F16",) + normal(TYPES, HIDDEN)[1:],
    }
    out.update(norm("embeddings.LayerNorm"))
    for layer in range(LAYERS):
        base = "encoder.layer.%d." % layer
        for name, rows, columns in (("attention.self.query", HIDDEN, HIDDEN), ("attention.self.key", HIDDEN, HIDDEN),
                                    ("attention.self.value", HIDDEN, HIDDEN),
                                    ("attention.output.dense", HIDDEN, HIDDEN),
                                    ("intermediate.dense", INTERMEDIATE, HIDDEN),
                                    ("output.dense", HIDDEN, INTERMEDIATE)):
            out[base + name + ".weight"] = normal(rows, columns, scale=columns ** -0.5)
            out[base + name + ".bias"] = normal(rows, scale=0.1)
        out.update(norm(base + "attention.output.LayerNorm"))
        out.update(norm(base + "output.LayerNorm"))
    return out


def pack(dtype, values):
    if dtype == "F32":
        return struct.pack("<%df" % len(values), *values)
    if dtype == "F16":
        return struct.pack("<%de" % len(values), *values)
    if dtype == "I64":
        return struct.pack("<%dq" % len(values), *values)
    raise ValueError(dtype)


def write_safetensors(path, named):
    header = {"__metadata__": {"format": "pt"}}
    data = bytearray()
    for name in sorted(named):
        dtype, shape, values = named[name]
        raw = pack(dtype, values)
        header[name] = {"dtype": dtype, "shape": shape, "data_offsets": [len(data), len(data) + len(raw)]}
        data += raw
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 8)
    with open(path, "wb") as out:
        out.write(struct.pack("<Q", len(text)))
        out.write(text)
        out.write(data)


def main():
    folder = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 27
    rng = random.Random(seed)
    os.makedirs(folder, exist_ok=True)
    vocab = vocabulary()
    with open(os.path.join(folder, "config.json"), "w") as out:
        json.dump(config_json(len(vocab)), out, indent=2)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as out:
        json.dump(tokenizer_json(vocab), out, ensure_ascii=False)
    write_safetensors(os.path.join(folder, "model.safetensors"), tensors(len(vocab), rng))


if __name__ == "__main__":
    main()
