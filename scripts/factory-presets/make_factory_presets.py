#!/usr/bin/env python3
"""Writes the factory preset documents that the program embeds.

The sounds and patterns are described in factory_patches.py; this file turns each description
into the document the preset writer would have stored for it: the state tree of a captured
patch in JUCE's XML layout, with the root keys, omissions and child order of its document
group, and for the newest group the content hashes the library computes on save.

    make_factory_presets.py            rewrite the documents in src/assets/factory
    make_factory_presets.py --check    fail when a committed document differs from its description
    make_factory_presets.py --out DIR  write them somewhere else

The build never runs this; the documents it writes are committed.
"""

import argparse
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OUT = os.path.normpath(os.path.join(HERE, "..", "..", "src", "assets", "factory"))

NUM_VOICES = 9
MAX_STEPS = 56

# ---------------------------------------------------------------------------------------------
# Values as the processor holds them. Most settings are 32-bit floats that the tree stores
# widened to double; the tempo is a true double.


def f32(x):
    """The double a float setting of this value holds."""
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def f32_bits(x):
    bits = struct.unpack("<I", struct.pack("<f", float(x)))[0]
    return 0 if bits == 0x80000000 else bits


def juce_double_text(x):
    """A double as JUCE's var writes it into XML."""
    a = abs(x)
    if a == 0.0:
        return "0.0"
    if a >= 1.0e6 or a <= 1.0e-5:
        raise ValueError("value out of the range the documents use: %r" % x)
    if float(int(x)) == x:
        return "%.1f" % x
    if a < 1.0:
        places = 16 if a >= 1.0e-1 else 17 if a >= 1.0e-2 else 18 if a >= 1.0e-3 else 19 if a >= 1.0e-4 else 20
    elif a < 1.0e1:
        places = 15
    elif a < 1.0e2:
        places = 14
    elif a < 1.0e3:
        places = 13
    elif a < 1.0e4:
        places = 12
    elif a < 1.0e5:
        places = 11
    else:
        places = 10
    text = "%.*f" % (places, x)
    text = text.rstrip("0")
    return text + "0" if text.endswith(".") else text


class Value:
    """One property: its kind as the capture writes it ('int', 'bool', 'float', 'double', 'str')."""

    __slots__ = ("kind", "value")

    def __init__(self, kind, value):
        self.kind = kind
        if kind == "float":
            value = f32(value)
        elif kind == "double":
            value = float(value)
        elif kind == "int":
            if isinstance(value, bool) or int(value) != value:
                raise ValueError("not an integer: %r" % value)
            value = int(value)
        elif kind == "bool":
            value = bool(value)
        else:
            value = str(value)
        self.value = value

    def text(self):
        if self.kind in ("float", "double"):
            return juce_double_text(self.value)
        if self.kind == "bool":
            return "1" if self.value else "0"
        return str(self.value)


# ---------------------------------------------------------------------------------------------
# The state tree format.

VOICE_KEYS = [
    "osc1Waveform", "osc1Quant", "osc1Frequency", "osc2Waveform", "osc2Quant", "osc2Frequency",
    "noiseType", "fmAmount", "noiseFmAmount", "snareWires", "hardSync", "blendOsc1", "blendOsc2",
    "blendNoise", "metalAmount", "textureAmount", "clapBody", "clapSnap", "clapSpread",
    "textureFilePath", "useLegacyCymbalDSP", "chokeEnabled", "masterPitch", "masterVolume",
    "masterPan", "filterCutoff", "filterRes", "filterEnvAmount", "filterMode", "snareFilterTarget",
    "snareOscFilterCutoff", "snareOscFilterRes", "snareOscFilterMode", "snareNoiseFilterCutoff",
    "snareNoiseFilterRes", "snareNoiseFilterMode",
    "ampAttack", "ampDecay", "ampSustain", "ampRelease",
    "noiseAmpAttack", "noiseAmpDecay", "noiseAmpSustain", "noiseAmpRelease",
    "filterAttack", "filterDecay", "filterSustain", "filterRelease",
    "noiseFilterAttack", "noiseFilterDecay", "noiseFilterSustain", "noiseFilterRelease",
    "pitchSweepAmount", "pitchSweepDecay", "pitchSweepCurve", "contourTarget", "punch",
    "dirtCrust", "dirtFuzz", "dirtDrive", "dirtPlacement",
]

VOICE_INT_KEYS = {
    "osc1Waveform", "osc1Quant", "osc2Waveform", "osc2Quant", "noiseType", "hardSync", "filterMode",
    "snareFilterTarget", "snareOscFilterMode", "snareNoiseFilterMode", "contourTarget", "dirtPlacement",
}
VOICE_BOOL_KEYS = {"useLegacyCymbalDSP", "chokeEnabled"}
METAL_VOICES = {2, 3, 4, 8}
FUZZ_VOICES = {0, 1, 5, 6, 7}

DYNAMIC_KEYS = [
    "dynamicEnabled", "dynamicOverallAmount", "dynamicWeightKick", "dynamicWeightSnare",
    "dynamicWeightToms", "dynamicWeightClosedHat", "dynamicWeightOpenHat", "dynamicWeightClap",
    "dynamicWeightCymbalCrash",
]
SEQUENCER_KEYS = [
    "sequencerMode", "internalTempoBpm", "internalTimeSignatureNumerator",
    "internalTimeSignatureDenominator", "patternBars",
]

# Root keys of each document group, in document order.
GROUP_KEYS = {
    "A": ["presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource"]
         + SEQUENCER_KEYS + ["masterVolume", "swing"] + DYNAMIC_KEYS
         + ["presetType", "presetFormatVersion", "presetTimestamp", "presetId", "linkedKitId",
            "linkedSequenceId", "kitContentHash", "sequenceContentHash", "contentHash", "factoryOrder"],
}
GROUP_KEYS["B"] = [k for k in GROUP_KEYS["A"] if k not in ("kitContentHash", "sequenceContentHash", "contentHash")]
GROUP_KEYS["C"] = ["presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource",
                   "sequencerMode", "internalTempoBpm", "masterVolume", "swing", "presetType",
                   "presetFormatVersion", "presetTimestamp", "presetId", "linkedKitId", "linkedSequenceId",
                   "factoryOrder"]
GROUP_KEYS["D"] = GROUP_KEYS["C"][:12]

# Keys the canonical text leaves out, wherever they stand.
METADATA_KEYS = {
    "presetName", "presetCategory", "presetPluginName", "presetVersion", "presetSource", "presetType",
    "presetFormatVersion", "presetTimestamp", "presetId", "kitId", "drumId", "sequenceId", "linkedKitId",
    "linkedSequenceId", "contentHash", "createdAt", "updatedAt", "factoryOrder", "isUserPreset",
    "sourcePresetId", "sourcePatchId", "sourcePatchName", "sourceKitId", "sourceKitName", "derivedSource",
    "assetPath", "filePath", "assetRole",
}


def voice_value(key, value):
    if key in VOICE_INT_KEYS:
        return Value("int", value)
    if key in VOICE_BOOL_KEYS:
        return Value("bool", value)
    if key == "textureFilePath":
        return Value("str", value)
    return Value("float", value)


def root_value(key, value):
    if key in ("sequencerMode", "internalTimeSignatureNumerator", "internalTimeSignatureDenominator",
               "patternBars", "presetFormatVersion", "factoryOrder"):
        return Value("int", value)
    if key == "internalTempoBpm":
        return Value("double", value)
    if key == "dynamicEnabled":
        return Value("bool", value)
    if key in ("masterVolume", "swing") or key.startswith("dynamic"):
        return Value("float", value)
    return Value("str", value)


class Node:
    def __init__(self, type_name, props=None, children=None):
        self.type = type_name
        self.props = list(props or [])   # [(key, Value)]
        self.children = list(children or [])

    def get(self, key):
        for k, v in self.props:
            if k == key:
                return v
        return None


# ---------------------------------------------------------------------------------------------
# JUCE's XML layout: declaration, two-space indentation, attributes wrapped after 60
# characters, "\r\n" line ends.

def _escape_attribute(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "&":
            out.append("&amp;")
        elif ch == '"':
            out.append("&quot;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif code < 32 or ch in "\x7f":
            out.append("&#%d;" % code)
        else:
            out.append(ch)
    return "".join(out)


def _write_element(out, node, indent):
    out.append(" " * indent + "<" + node.type)
    attribute_indent = indent + len(node.type) + 1
    line_length = 0
    for key, value in node.props:
        if line_length > 60:
            out.append("\r\n" + " " * attribute_indent)
            line_length = 0
        chunk = " %s=\"%s\"" % (key, _escape_attribute(value.text()))
        out.append(chunk)
        line_length += len(chunk.encode("utf-8"))
    if node.children:
        out.append(">")
        for child in node.children:
            out.append("\r\n")
            _write_element(out, child, indent + 2)
        out.append("\r\n" + " " * indent + "</" + node.type + ">")
    else:
        out.append("/>")


def document_text(root):
    out = ['<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n']
    _write_element(out, root, 0)
    out.append("\r\n")
    return "".join(out).encode("utf-8")


# ---------------------------------------------------------------------------------------------
# Canonical text and content hash, as the library computes them over a captured tree.

def _escape_canonical(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("=", "\\=").replace(";", "\\;")


def _canonical_value(node_type, key, value):
    normalised = (node_type == "Voice" and key != "textureFilePath") or \
                 (node_type == "PLOVEKState" and key.startswith("dynamic"))
    if normalised and value.kind != "str":
        return "n:%08x" % f32_bits(float(value.value))
    if value.kind == "bool":
        return "b:1" if value.value else "b:0"
    if value.kind == "int":
        return "i:%d" % value.value
    if value.kind in ("float", "double"):
        return "f:%.17f" % value.value
    return "s:" + _escape_canonical(value.value)


def _canonical(node, out):
    out.append("<%s>" % node.type)
    props = sorted((k, v) for k, v in node.props if k not in METADATA_KEYS)
    for key, value in props:
        out.append("%s=%s;" % (key, _canonical_value(node.type, key, value)))

    def sort_key(child):
        index = child.get("index")
        return (child.type, index.value if index is not None else -1)

    for child in sorted(node.children, key=sort_key):
        _canonical(child, out)
    out.append("</%s>" % node.type)


def content_hash(node):
    out = []
    _canonical(node, out)
    data = "".join(out).encode("utf-8")
    mask = (1 << 64) - 1
    h1 = 0xcbf29ce484222325
    for byte in data:
        h1 = ((h1 ^ byte) * 0x100000001b3) & mask
    h2 = len(data) ^ 0x100000001b3
    for byte in reversed(data):
        h2 = ((h2 ^ byte) * 0xc2b2ae3d27d4eb4f) & mask
    return "%016x%016x" % (h1, h2)


# ---------------------------------------------------------------------------------------------
# From a description to a document.

def make_stable_content_id(name):
    result = ""
    for ch in name.strip().lower():
        if "a" <= ch <= "z" or "0" <= ch <= "9":
            result += ch
        elif result and not result.endswith("-"):
            result += "-"
    result = result.rstrip("-")
    return result or "preset"


def steps_per_bar(numerator, denominator):
    compound = denominator == 8 and numerator >= 4 and numerator % 3 == 0
    return min(2 * numerator if compound else 4 * numerator, 28)


def check_patch(patch):
    """What the state reader would change, refused here, so every value reaches the program as written."""
    where = patch.file_name
    for v, voice in enumerate(patch.voices):
        for key in VOICE_KEYS:
            value = voice[key]
            if key in ("osc1Waveform", "osc2Waveform"):
                ok = 0 <= value <= 3
            elif key == "noiseType":
                ok = 0 <= value <= (2 if v in (1, 4) else 1)
            elif key in ("filterMode", "snareFilterTarget", "snareOscFilterMode", "snareNoiseFilterMode"):
                ok = 0 <= value <= 2
            elif key in ("osc1Quant", "osc2Quant", "hardSync", "contourTarget", "dirtPlacement"):
                ok = value in (0, 1)
            elif key in VOICE_BOOL_KEYS:
                ok = isinstance(value, bool)
            elif key == "textureFilePath":
                ok = value == ""
            elif key == "pitchSweepAmount":
                ok = 0.0 <= value <= 48.0
            else:
                ok = 0.0 <= f32(value) <= 1.0
            if not ok:
                raise ValueError("%s: voice %d %s = %r is outside what the reader keeps" % (where, v, key, value))
        if v == 1 and f32(voice["snareWires"]) != f32(voice["noiseFmAmount"]):
            raise ValueError("%s: the snare's wires are its noise FM amount" % where)

    root = patch.root
    if not 40.0 <= root["internalTempoBpm"] <= 240.0:
        raise ValueError("%s: tempo out of range" % where)
    if root["patternBars"] not in (1, 2):
        raise ValueError("%s: one or two bars" % where)
    if not (2 <= root["internalTimeSignatureNumerator"] <= 12 and root["internalTimeSignatureDenominator"] in (2, 4, 8)):
        raise ValueError("%s: time signature" % where)
    for key in ["masterVolume", "swing"] + DYNAMIC_KEYS[1:]:
        if not 0.0 <= root[key] <= 1.0:
            raise ValueError("%s: %s out of range" % (where, key))

    total = steps_per_bar(root["internalTimeSignatureNumerator"], root["internalTimeSignatureDenominator"]) * root["patternBars"]
    bar = steps_per_bar(root["internalTimeSignatureNumerator"], root["internalTimeSignatureDenominator"])
    for index, lane in enumerate(patch.lanes):
        if not total <= lane["activeLength"] <= MAX_STEPS:
            raise ValueError("%s: lane %d is shorter than the pattern or too long" % (where, index))
        if not 0 <= lane["complexity"] <= 8 or (lane["muted"] and lane["solo"]):
            raise ValueError("%s: lane %d settings" % (where, index))
        covered = -1
        for s, step in enumerate(lane["steps"]):
            glue, division = step["rollGlueLength"], step["rollDivision"]
            if glue not in (1, 2, 3, 4, 6, 8) or division not in (1, 2, 3, 4, 6, 8, 16):
                raise ValueError("%s: lane %d step %d roll values" % (where, index, s))
            if not (0.0 <= step["velocity"] <= 1.0 and 0.0 <= step["pitch"] <= 1.0):
                raise ValueError("%s: lane %d step %d velocity or pitch" % (where, index, s))
            if glue > 1:
                if s <= covered:
                    raise ValueError("%s: lane %d step %d glued inside another region" % (where, index, s))
                end = s + glue - 1
                if end // bar != s // bar or end >= min(lane["activeLength"], total):
                    raise ValueError("%s: lane %d step %d glue leaves its bar or lane" % (where, index, s))
                covered = end


def voice_node(index, voice, omit):
    props = [("index", Value("int", index))]
    for key in VOICE_KEYS:
        if key == "metalAmount" and index not in METAL_VOICES:
            continue
        if key == "dirtFuzz" and index not in FUZZ_VOICES:
            continue
        if key in omit:
            continue
        props.append((key, voice_value(key, voice[key])))
    return Node("Voice", props)


STEP_KEYS_FULL = ["index", "active", "velocity", "pitch", "rollGlueLength", "rollDivision", "rollTiming"]


def lane_node(index, lane, step_count, step_keys):
    props = [("index", Value("int", index)),
             ("activeLength", Value("int", lane["activeLength"])),
             ("complexity", Value("int", lane["complexity"])),
             ("muted", Value("bool", lane["muted"])),
             ("solo", Value("bool", lane["solo"])),
             ("volume", Value("float", lane["volume"])),
             ("pan", Value("float", lane["pan"]))]
    steps = []
    for s in range(step_count):
        step = lane["steps"][s]
        values = {
            "index": Value("int", s),
            "active": Value("bool", step["active"]),
            "velocity": Value("float", step["velocity"]),
            "pitch": Value("float", step["pitch"]),
            "rollGlueLength": Value("int", step["rollGlueLength"]),
            "rollDivision": Value("int", step["rollDivision"]),
            "rollTiming": Value("str", "swing" if step["swingRoll"] else "straight"),
        }
        steps.append(Node("Step", [(k, values[k]) for k in step_keys]))
    return Node("Lane", props, steps)


def captured_tree(patch, metadata):
    """The tree a capture of the loaded patch gives: every key, voices and lanes in pairs."""
    props = [(k, root_value(k, v)) for k, v in metadata]
    for key in SEQUENCER_KEYS + ["masterVolume", "swing"] + DYNAMIC_KEYS:
        props.append((key, root_value(key, patch.root[key])))
    root = Node("PLOVEKState", props)
    for i in range(NUM_VOICES):
        root.children.append(voice_node(i, patch.voices[i], ()))
        root.children.append(lane_node(i, patch.lanes[i], MAX_STEPS, STEP_KEYS_FULL))
    return root


def part_of(tree, root_keys, child_type):
    return Node("PLOVEKState", [(k, v) for k, v in tree.props if k in root_keys],
                [c for c in tree.children if c.type == child_type])


def build_document(patch):
    check_patch(patch)
    group = patch.group
    step_count = patch.step_count
    omit_voice_keys = set(patch.omit_voice_keys)
    step_keys = STEP_KEYS_FULL if step_count == MAX_STEPS else STEP_KEYS_FULL[:4]
    step_keys = [k for k in step_keys if k not in patch.omit_step_keys]

    metadata = {
        "presetName": patch.stored_name,
        "presetCategory": patch.stored_category,
        "presetPluginName": "TAMZO",
        "presetVersion": "1.0.0",
        "presetSource": "factory",
        "presetType": "Full",
        "presetFormatVersion": 2 if group == "A" else 1,
        "presetTimestamp": patch.timestamp,
        "presetId": patch.stored_id,
        "linkedKitId": patch.stored_id + "-kit",
        "linkedSequenceId": patch.stored_id + "-sequence",
        "factoryOrder": patch.order,
    }

    if group == "A":
        if step_count != MAX_STEPS or omit_voice_keys or patch.omit_step_keys:
            raise ValueError("%s: the newest documents hold every key" % patch.file_name)
        captured = captured_tree(patch, [])
        kit_hash = content_hash(part_of(captured, DYNAMIC_KEYS, "Voice"))
        sequence_hash = content_hash(part_of(captured, SEQUENCER_KEYS + ["swing"], "Lane"))
        captured.props.append(("kitContentHash", Value("str", kit_hash)))
        captured.props.append(("sequenceContentHash", Value("str", sequence_hash)))
        metadata["kitContentHash"] = kit_hash
        metadata["sequenceContentHash"] = sequence_hash
        metadata["contentHash"] = content_hash(captured)

    props = []
    for key in GROUP_KEYS[group]:
        if key in metadata:
            props.append((key, root_value(key, metadata[key])))
        else:
            props.append((key, root_value(key, patch.root[key])))
    root = Node("PLOVEKState", props)

    voices = [voice_node(i, patch.voices[i], omit_voice_keys) for i in range(NUM_VOICES)]
    lanes = [lane_node(i, patch.lanes[i], step_count, step_keys) for i in range(NUM_VOICES)]
    if patch.child_order == "pairs":
        for v, l in zip(voices, lanes):
            root.children += [v, l]
    elif patch.child_order == "voices-first":
        root.children = voices + lanes
    elif patch.child_order == "lanes-first":
        root.children = lanes + voices
    else:
        raise ValueError("%s: unknown child order %r" % (patch.file_name, patch.child_order))
    return document_text(root)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare with the committed documents")
    parser.add_argument("--out", default=DEFAULT_OUT, help="folder of the documents")
    args = parser.parse_args(argv)

    # The check runs from the test suite: it leaves nothing behind in the source tree.
    sys.dont_write_bytecode = True
    sys.path.insert(0, HERE)
    import factory_patches

    documents = {}
    for patch in factory_patches.PATCHES:
        name = patch.file_name + ".tamzopreset"
        if name in documents:
            raise ValueError("two descriptions write " + name)
        documents[name] = build_document(patch)

    if args.check:
        problems = []
        for name, data in sorted(documents.items()):
            path = os.path.join(args.out, name)
            if not os.path.isfile(path):
                problems.append("missing: " + name)
                continue
            with open(path, "rb") as f:
                if f.read() != data:
                    problems.append("differs from its description: " + name)
        present = {n for n in os.listdir(args.out) if n.endswith(".tamzopreset")} if os.path.isdir(args.out) else set()
        for name in sorted(present - set(documents)):
            problems.append("no description writes: " + name)
        for problem in problems:
            print(problem, file=sys.stderr)
        if problems:
            print("run scripts/factory-presets/make_factory_presets.py to rewrite them", file=sys.stderr)
            return 1
        print("%d factory documents match their descriptions" % len(documents))
        return 0

    os.makedirs(args.out, exist_ok=True)
    for name, data in sorted(documents.items()):
        path = os.path.join(args.out, name)
        existing = None
        if os.path.isfile(path):
            with open(path, "rb") as f:
                existing = f.read()
        if existing != data:
            with open(path, "wb") as f:
                f.write(data)
    for name in os.listdir(args.out):
        if name.endswith(".tamzopreset") and name not in documents:
            print("left alone, no description writes it: " + name, file=sys.stderr)
    print("%d factory documents written to %s" % (len(documents), args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
