#!/usr/bin/env python3
"""Writes a synthetic acoustic model set MODELS.final and its decision trees
TREE.final, in the HTK text dialect that resforge's model stage reads, from a
short description: the phones, states per phone, leaves per tree, mixtures,
the silence, filler and tag-filler models, and how the numbers are chosen.

The output is deterministic: the same description gives the same bytes. The
models exercise every path of the model stage; they are not trained and
recognise nothing. HTK's text format has no comment syntax, so the files
carry no header line. Names are written in GBK, the tool's code page, and
sorted by their GBK bytes, as the model stage sorts them.

Usage:
    python3 tools/genmodel.py --tiny  OUTDIR   the tiny pair of examples/tiny
    python3 tools/genmodel.py --full  OUTDIR   every phone the text front end maps to
    python3 tools/genmodel.py --bench OUTDIR   3,000 tied states, 8 mixtures
    python3 tools/genmodel.py --desc FILE.json OUTDIR
    python3 tools/genmodel.py --show {tiny,full,bench}   prints a built-in description

Description (JSON object; all keys but "phones" optional):
    phones        phone names that get trees ("garbage" takes the macro T_garbage,
                  every other phone T_<phone>_tri); "~sil" comes from the silence model
    states        emitting states (trees) per phone, default 3
    statesOf      {phone: states} overrides
    leaves        tied states per tree: a number, or a list used in turn over the
                  trees in file order (1 gives a single-leaf tree)
    tiedStates    instead of leaves: this many tied states spread over all trees
    mixtures      mixtures per tied state, default 1
    silence       {"kind": "model" (~h "sil") or "macro" (state macro sil_s2_1),
                   "mixtures": n}
    filler        {"name": "filler" or "cmfiller2", "mixtures": n}
    tagFillers    {"names": [tag-filler names as written], "mixtures": n}
    zzfiller      true adds the phone ~zzfiller (T_states_filler), which has no trees
    sp            true adds T_sp_mono and a model "sp" with its own state
    varFloor      true adds a variance floor macro ~v
    phoneModels   true adds one model per phone that refers to its macros
    classes       {"Name": [phones]}: questions L_Name and R_Name over a class
    questions     false writes no questions (a whole-word model: single-leaf trees)
    values        {"mode": "flat", "gaussians": [[mean, variance, gconst], ...]}:
                      every dimension of Gaussian i takes entry i (in turn);
                  {"mode": "varied", "seed": s, "meanScale": a, "varRange": [lo, hi]}:
                      numbers from a fixed pseudo-random sequence, GConst computed
                      from the variances
Gaussians are numbered in file order: the tied states tree by tree, the tag
fillers, the silence mixtures, the filler mixtures.

Questions: L_sil and R_sil, then L_<phone> and R_<phone> per phone in byte
order, then the classes. Trees come per phone in reverse byte order of the
phone names, each phone's trees in state order. A tree of L leaves is a chain
of L - 1 nodes; node k of the t-th tree asks question (t + k) mod (question
count); its "no" child is leaf k, its "yes" child the next node or the last
leaf. Leaves are named <phone>_s<state>_<leaf>, states counted from 2.
"""

import json
import math
import os
import sys

DIM = 16

TAG_FILLERS = ["En_Child_filler", "En_Adult_filler", "Cn_Child_filler", "Cn_Adult_filler",
               "F_Child_filler", "F_Adult_filler", "M_Child_filler", "M_Adult_filler"]

TINY = {
    "phones": ["Cn_a", "garbage"],
    "statesOf": {"Cn_a": 2, "garbage": 1},
    "leaves": [1, 2, 3],
    "mixtures": 1,
    "silence": {"kind": "model", "mixtures": 2},
    "filler": {"name": "filler", "mixtures": 1},
    "tagFillers": {"names": ["En_Child_filler", "cn_adult_filler"], "mixtures": 1},
    "zzfiller": True,
    "sp": True,
    "varFloor": True,
    "values": {"mode": "flat", "gaussians": [
        [-1.0, 0.5, 20.0],    # garbage_s2_1
        [1.0, 0.5, 20.0],     # Cn_a_s2_1
        [2.0, 0.66, 20.0],    # Cn_a_s2_2
        [0.5, 50.0, 20.0],    # Cn_a_s3_1
        [-0.5, 0.5, 20.0],    # Cn_a_s3_2
        [0.25, 0.5, 20.0],    # Cn_a_s3_3
        [-1.5, 0.5, 20.0],    # En_Child_filler
        [1.5, 0.5, 20.0],     # cn_adult_filler
        [0.0, 0.5, 30.0],     # sil, mixture 1
        [-2.0, 0.5, 30.0],    # sil, mixture 2
        [0.75, 0.5, 20.0],    # filler
    ]},
}

# The phones of the default (text front end) mode, in sorted order: the
# front end's phone maps fix the index of each ("~sil" 0, the no-initial
# units 1-6, the Chinese phones 7-66 with one unused slot at 32, the English
# phones 67-110, garbage 111, then "~zzfiller" without trees).
FULL_CHINESE = ("A E I O U V a ai an ang ao b c ch d e ei en eng er f g h i ia ian iang iao ie ii iii im "
                "in ing iong iou j k l m n o ong ou p q r s sh t u ua uai uan uang uei uen ueng uo v van ve vn "
                "x z zh").split()
FULL_ENGLISH = ("aa ae ah ao ar aw ax ay b ch d dh eh er ey f g hh ih ir iy jh k l m n ng oo ow oy p r s sh t "
                "th uh ur uw v w y z zh").split()
FULL_PHONES = ["Cn_" + p for p in FULL_CHINESE] + ["En_" + p for p in FULL_ENGLISH] + ["garbage"]
FULL_INDEX = {"~sil": 0, "Cn_A": 1, "Cn_V": 6, "Cn_a": 7, "Cn_iii": 31, "Cn_in": 33, "Cn_zh": 66,
              "En_aa": 67, "En_zh": 110, "garbage": 111, "~zzfiller": 112}

FULL = {
    "phones": FULL_PHONES,
    "states": 3,
    "leaves": [1, 2, 3],
    "mixtures": 2,
    "silence": {"kind": "model", "mixtures": 2},
    "filler": {"name": "filler", "mixtures": 2},
    "tagFillers": {"names": TAG_FILLERS, "mixtures": 1},
    "zzfiller": True,
    "sp": True,
    "varFloor": True,
    "phoneModels": True,
    "classes": {
        "Vowel": ["Cn_a", "Cn_e", "Cn_i", "Cn_o", "Cn_u", "Cn_v", "En_aa", "En_ae", "En_ah", "En_ao", "En_eh",
                  "En_ih", "En_iy", "En_uh", "En_uw"],
        "Nasal": ["Cn_m", "Cn_n", "En_m", "En_n", "En_ng"],
    },
    "values": {"mode": "varied", "seed": 1, "meanScale": 2.0, "varRange": [0.3, 4.0]},
}

BENCH = dict(FULL)
BENCH.update({"leaves": None, "tiedStates": 3000, "mixtures": 8,
              "values": {"mode": "varied", "seed": 7, "meanScale": 2.0, "varRange": [0.3, 4.0]}})

BUILTIN = {"tiny": TINY, "full": FULL, "bench": BENCH}


class Numbers:
    """Mean, variance and GConst of every Gaussian, in file order."""

    def __init__(self, values):
        self.mode = values.get("mode", "flat")
        self.index = 0
        if self.mode == "flat":
            self.table = values["gaussians"]
            if not self.table:
                raise ValueError("values.gaussians is empty")
        elif self.mode == "varied":
            self.state = int(values.get("seed", 1)) & 0x7FFFFFFF
            self.scale = float(values.get("meanScale", 2.0))
            self.lo, self.hi = (float(v) for v in values.get("varRange", [0.3, 4.0]))
        else:
            raise ValueError("values.mode must be flat or varied")

    def uniform(self):
        # A fixed linear congruential sequence, the same on every machine.
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF

    def weight_seed(self):
        return self.uniform() if self.mode == "varied" else 0.0

    def gaussian(self):
        if self.mode == "flat":
            mean, var, gconst = self.table[self.index % len(self.table)]
            self.index += 1
            return [float(mean)] * DIM, [float(var)] * DIM, float(gconst)
        means = [round(self.scale * (2.0 * self.uniform() - 1.0), 4) for _ in range(DIM)]
        variances = [round(self.lo + (self.hi - self.lo) * self.uniform(), 4) for _ in range(DIM)]
        gconst = DIM * math.log(2.0 * math.pi) + sum(math.log(v) for v in variances)
        return means, variances, gconst


def fmt(values):
    return "".join(" %e" % v for v in values)


def weights(m, numbers):
    if numbers.mode == "flat":
        return [1.0 / m] * m
    raw = [1.0 + j + numbers.weight_seed() for j in range(m)]
    total = sum(raw)
    return [r / total for r in raw]


def mixture_block(out, m, numbers):
    """The lines after a state's name: one Gaussian, or <NUMMIXES> and m of them."""
    ws = weights(m, numbers)
    if m > 1:
        out.append("<NUMMIXES> %d" % m)
    for j in range(m):
        mean, var, gconst = numbers.gaussian()
        if m > 1:
            out.append("<MIXTURE> %d %e" % (j + 1, ws[j]))
        out.append("<MEAN> %d" % DIM)
        out.append(fmt(mean))
        out.append("<VARIANCE> %d" % DIM)
        out.append(fmt(var))
        out.append("<GCONST> %e" % gconst)


def transp(out, n):
    out.append("<TRANSP> %d" % n)
    for i in range(n):
        row = [0.0] * n
        if i == 0:
            row[1] = 1.0
        elif i < n - 1:
            row[i] = 0.6
            row[i + 1] = 0.4
        out.append(fmt(row))


def trans_name(phone):
    return "T_garbage" if phone == "garbage" else "T_%s_tri" % phone


def leaf_counts(desc, trees):
    if desc.get("tiedStates"):
        total = int(desc["tiedStates"])
        if total < len(trees):
            raise ValueError("tiedStates must be at least the number of trees (%d)" % len(trees))
        base, extra = divmod(total, len(trees))
        return [base + (1 if t < extra else 0) for t in range(len(trees))]
    leaves = desc.get("leaves", 1)
    if isinstance(leaves, int):
        leaves = [leaves]
    if not leaves or min(leaves) < 1:
        raise ValueError("leaves must be at least 1")
    return [leaves[t % len(leaves)] for t in range(len(trees))]


def mono_order(names):
    """Phone order after the model stage's sort: "~sil" first, then byte order."""
    rest = sorted((n for n in names if n != "~sil"), key=lambda s: s.encode("gbk"))
    return (["~sil"] if "~sil" in names else []) + rest


def generate(desc):
    phones = list(desc["phones"])
    if len(set(phones)) != len(phones):
        raise ValueError("phone names must be unique")
    for p in phones:
        if not p or p.startswith("~") or "[" in p or " " in p:
            raise ValueError("bad phone name %r" % p)
    states_of = {p: int(desc.get("statesOf", {}).get(p, desc.get("states", 3))) for p in phones}
    mixtures = int(desc.get("mixtures", 1))
    silence = desc.get("silence", {"kind": "model", "mixtures": 1})
    filler = desc.get("filler", {"name": "filler", "mixtures": 1})
    tags = desc.get("tagFillers", {"names": ["En_Child_filler"], "mixtures": 1})
    numbers = Numbers(desc.get("values", {"mode": "varied"}))

    # State names start with the phone's name; a name outside ASCII (a
    # whole word in GBK) would sort after the special states, which start
    # with "~", so its states are named after the phone's position instead.
    state_prefix = {p: (p if p.isascii() else "w%02d" % i) for i, p in enumerate(phones)}

    # Trees in file order: phones in reverse byte order, states in order.
    trees = []
    for p in sorted(phones, key=lambda s: s.encode("gbk"), reverse=True):
        for s in range(states_of[p]):
            trees.append((p, s + 2))
    leaves = leaf_counts(desc, trees)

    questions = []
    if desc.get("questions", True):
        questions = [("L_sil", ["sil-*"]), ("R_sil", ["*+sil"])]
        for p in sorted(phones, key=lambda s: s.encode("gbk")):
            questions.append(("L_" + p, [p + "-*"]))
            questions.append(("R_" + p, ["*+" + p]))
    for name, members in sorted(desc.get("classes", {}).items()):
        questions.append(("L_" + name, [m + "-*" for m in members]))
        questions.append(("R_" + name, ["*+" + m for m in members]))

    model = ["~o", "<STREAMINFO> 1 %d" % DIM, "<VECSIZE> %d<NULLD><USER><DIAGC>" % DIM]
    if desc.get("varFloor"):
        model += ["~v \"varFloor1\"", "<VARIANCE> %d" % DIM, fmt([0.01] * DIM)]
    for p in sorted(phones, key=lambda s: s.encode("gbk")):
        model.append("~t \"%s\"" % trans_name(p))
        transp(model, states_of[p] + 2)
    model.append("~t \"T_sil\"")
    transp(model, 3)
    if desc.get("zzfiller"):
        model.append("~t \"T_states_filler\"")
        transp(model, 3)
    if desc.get("sp"):
        model.append("~t \"T_sp_mono\"")
        transp(model, 3)

    tree_text = []
    leaf_names = {}
    for t, (p, s) in enumerate(trees):
        names = ["%s_s%d_%d" % (state_prefix[p], s, k + 1) for k in range(leaves[t])]
        leaf_names[(p, s)] = names
        for name in names:
            model.append("~s \"%s\"" % name)
            mixture_block(model, mixtures, numbers)
        tree_text.append("")
        tree_text.append("%s[%d]" % (p, s))
        if len(names) == 1:
            tree_text.append("   \"%s\"" % names[0])
            continue
        tree_text.append("{")
        nodes = len(names) - 1
        for k in range(nodes):
            q = questions[(t + k) % len(questions)][0]
            yes = "-%d" % (k + 1) if k + 1 < nodes else "\"%s\"" % names[-1]
            tree_text.append("%4d   '%s'   \"%s\"   %s" % (-k, q, names[k], yes))
        tree_text.append("}")

    for name in tags["names"]:
        model.append("~s \"%s\"" % name)
        mixture_block(model, int(tags.get("mixtures", 1)), numbers)
    if silence.get("kind") == "macro":
        model.append("~s \"sil_s2_1\"")
        mixture_block(model, int(silence.get("mixtures", 1)), numbers)
    elif silence.get("kind") != "model":
        raise ValueError("silence.kind must be model or macro")

    if desc.get("phoneModels"):
        for p in sorted(phones, key=lambda s: s.encode("gbk")):
            model += ["~h \"%s\"" % p, "<BEGINHMM>", "<NUMSTATES> %d" % (states_of[p] + 2)]
            for s in range(states_of[p]):
                model += ["<STATE> %d" % (s + 2), "~s \"%s\"" % leaf_names[(p, s + 2)][0]]
            model += ["~t \"%s\"" % trans_name(p), "<ENDHMM>"]
    single = []
    if silence.get("kind") == "model":
        single.append(("sil", int(silence.get("mixtures", 1))))
    else:
        model += ["~h \"sil\"", "<BEGINHMM>", "<NUMSTATES> 3", "<STATE> 2", "~s \"sil_s2_1\"", "~t \"T_sil\"",
                  "<ENDHMM>"]
    single.append((filler.get("name", "filler"), int(filler.get("mixtures", 1))))
    for name, m in single:
        model += ["~h \"%s\"" % name, "<BEGINHMM>", "<NUMSTATES> 3", "<STATE> 2"]
        mixture_block(model, m, numbers)
        transp(model, 3)
        model.append("<ENDHMM>")
    if desc.get("sp"):
        model += ["~h \"sp\"", "<BEGINHMM>", "<NUMSTATES> 3", "<STATE> 2"]
        mixture_block(model, 1, Numbers({"mode": "flat", "gaussians": [[0.0, 1.0, 30.0]]}))
        transp(model, 3)
        model.append("<ENDHMM>")

    tree = ["QS '%s' { %s }" % (name, ",".join("\"%s\"" % pat for pat in pats)) for name, pats in questions]
    tree += tree_text
    monos = ["~sil"] + phones + (["~zzfiller"] if desc.get("zzfiller") else [])
    return "\n".join(model) + "\n", "\n".join(tree) + "\n", mono_order(monos)


def check_full(monos):
    """The default mode's phone maps point at fixed phone indexes."""
    for name, index in FULL_INDEX.items():
        if monos.index(name) != index:
            raise AssertionError("phone %s sorts to %d, the phone maps need %d" % (name, monos.index(name), index))


def main(argv):
    if len(argv) == 3 and argv[1] == "--show" and argv[2] in BUILTIN:
        print(json.dumps(BUILTIN[argv[2]], indent=2))
        return 0
    if len(argv) == 4 and argv[1] == "--desc":
        with open(argv[2], encoding="utf-8") as f:
            desc = json.load(f)
        outdir = argv[3]
    elif len(argv) == 3 and argv[1] in ("--tiny", "--full", "--bench"):
        desc = BUILTIN[argv[1][2:]]
        outdir = argv[2]
    else:
        sys.stderr.write(__doc__)
        return 2
    model, tree, monos = generate(desc)
    if argv[1] in ("--full", "--bench"):
        check_full(monos)
    os.makedirs(outdir, exist_ok=True)
    for name, text in (("MODELS.final", model), ("TREE.final", tree)):
        path = os.path.join(outdir, name)
        tmp = path + ".tmp"
        # Names are text in the system code page (GBK), as the tool reads them.
        with open(tmp, "w", encoding="gbk", newline="\n") as f:
            f.write(text)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (ValueError, KeyError, AssertionError, OSError, json.JSONDecodeError) as e:
        sys.stderr.write("genmodel.py: %s\n" % e)
        sys.exit(1)
