"""The small language the factory patches are described in.

A patch names its tempo, meter, swing and level, changes the voices it wants different from the
processor's start-up kit through a few drum helpers (times in seconds, tunings in hertz, all
other settings as the state tree stores them), and writes each lane as a row of hits:

    "X"  accent (1.0)    "x"  hit (0.82)    "o"  soft (0.62)    "g"  ghost (0.42)
    "1" .. "9"  velocity 0.1 .. 0.9         "."  rest           " " and "|"  ignored

A row shorter than its lane repeats. Lane(...) adds a length, per-hit notes (semitones, taken in
turn by the hits), rolls ({step: division} or {step: (division, glue, "swing")}) and lane settings.
"""

import math

from make_factory_presets import MAX_STEPS, NUM_VOICES, VOICE_KEYS, f32, make_stable_content_id, steps_per_bar

KICK, SNARE, HH, OHH, CLAP, TOM1, TOM2, TOM3, CRASH = range(NUM_VOICES)
SAW, SINE, SQUARE, TRIANGLE = 0, 1, 2, 3
WHITE, PINK, LOOPED = 0, 1, 2
LOW_PASS, HIGH_PASS, BAND_PASS = 0, 1, 2

# Semitones that step pitch 0 or 1 moves each voice.
STEP_PITCH_RANGE = [12.0, 5.0, 2.5, 2.5, 4.0, 8.0, 8.0, 8.0, 2.5]

# ---------------------------------------------------------------------------------------------
# The processor's start-up kit, which every patch starts from.

_DEFAULT_ROWS = [
    # o1w   o1f  o2w  o2f  nT  fm    hs  bO1   bO2   bN    metal cut   res   fm  sCut  sRes  sM  aD    aS    aR    fD    fS    fR    swA   swD   swC   ct punch crust fuzz  drive pl
    (1, 0.15, 3, 0.21, 0, 0.07, 1, 0.88, 0.24, 0.05, 0.0, 0.3, 0.16, 0, 0.62, 0.34, 0, 0.13, 0.0, 0.08, 0.1, 0.0, 0.07, 36.0, 0.18, 0.18, 0, 0.56, 0.05, 0.12, 0.0, 0),
    (3, 0.33, 3, 0.41, 0, 0.12, 1, 0.26, 0.22, 0.78, 0.0, 0.64, 0.2, 2, 0.64, 0.2, 2, 0.11, 0.0, 0.09, 0.16, 0.0, 0.11, 8.0, 0.11, 0.28, 1, 0.46, 0.08, 0.16, 0.0, 1),
    (2, 0.74, 0, 0.86, 0, 0.08, 0, 0.1, 0.14, 0.9, 0.3, 0.86, 0.08, 1, 0.62, 0.34, 0, 0.04, 0.0, 0.02, 0.05, 0.0, 0.02, 2.0, 0.04, 0.5, 1, 0.26, 0.1, 0.0, 0.08, 0),
    (2, 0.7, 0, 0.82, 0, 0.08, 0, 0.14, 0.16, 0.92, 0.36, 0.86, 0.1, 1, 0.62, 0.34, 0, 0.11, 0.03, 0.13, 0.16, 0.06, 0.2, 3.0, 0.08, 0.5, 1, 0.24, 0.1, 0.0, 0.1, 0),
    (2, 0.48, 3, 0.58, 0, 0.03, 1, 0.04, 0.02, 1.0, 0.1, 0.66, 0.18, 2, 0.62, 0.34, 0, 0.1, 0.0, 0.1, 0.12, 0.0, 0.11, 6.0, 0.1, 0.45, 1, 0.3, 0.06, 0.0, 0.18, 1),
    (1, 0.33, 3, 0.39, 0, 0.08, 1, 0.76, 0.28, 0.1, 0.0, 0.42, 0.18, 0, 0.62, 0.34, 0, 0.12, 0.0, 0.09, 0.1, 0.0, 0.07, 18.0, 0.26, 0.24, 0, 0.4, 0.04, 0.11, 0.0, 0),
    (1, 0.25, 3, 0.3, 0, 0.08, 1, 0.8, 0.26, 0.08, 0.0, 0.36, 0.2, 0, 0.62, 0.34, 0, 0.13, 0.0, 0.1, 0.11, 0.0, 0.08, 24.0, 0.3, 0.24, 0, 0.38, 0.04, 0.12, 0.0, 0),
    (1, 0.18, 3, 0.24, 0, 0.09, 1, 0.84, 0.22, 0.06, 0.0, 0.28, 0.22, 0, 0.62, 0.34, 0, 0.14, 0.0, 0.11, 0.12, 0.0, 0.09, 28.0, 0.34, 0.22, 0, 0.36, 0.05, 0.13, 0.0, 0),
    (0, 0.66, 2, 0.86, 1, 0.1, 0, 0.16, 0.18, 0.96, 0.42, 0.88, 0.08, 1, 0.62, 0.34, 0, 0.16, 0.02, 0.16, 0.28, 0.08, 0.26, 4.0, 0.16, 0.5, 1, 0.18, 0.12, 0.0, 0.1, 1),
]


def default_voice(index):
    (o1w, o1f, o2w, o2f, nt, fm, hs, b1, b2, bn, metal, cut_, res, mode, scut, sres, smode,
     ad, as_, ar, fd, fs, fr, swa, swd, swc, ct, punch, crust, fuzz, drive, pl) = _DEFAULT_ROWS[index]
    v = {
        "osc1Waveform": o1w, "osc1Quant": 1, "osc1Frequency": o1f, "osc2Waveform": o2w, "osc2Quant": 1,
        "osc2Frequency": o2f, "noiseType": nt, "fmAmount": fm, "noiseFmAmount": 0.0, "snareWires": 0.0,
        "hardSync": hs, "blendOsc1": b1, "blendOsc2": b2, "blendNoise": bn, "metalAmount": metal,
        "textureAmount": 0.0, "clapBody": 0.0, "clapSnap": 0.0, "clapSpread": 0.25, "textureFilePath": "",
        "useLegacyCymbalDSP": False, "chokeEnabled": True, "masterPitch": 0.5, "masterVolume": 0.75,
        "masterPan": 0.5, "filterCutoff": cut_, "filterRes": res, "filterEnvAmount": 0.5, "filterMode": mode,
        "snareFilterTarget": 0, "snareOscFilterCutoff": scut, "snareOscFilterRes": sres,
        "snareOscFilterMode": smode, "snareNoiseFilterCutoff": scut, "snareNoiseFilterRes": sres,
        "snareNoiseFilterMode": smode,
        "pitchSweepAmount": swa, "pitchSweepDecay": swd, "pitchSweepCurve": swc, "contourTarget": ct,
        "punch": punch, "dirtCrust": crust, "dirtFuzz": fuzz, "dirtDrive": drive, "dirtPlacement": pl,
    }
    for prefix, (a, d, s, r) in (("amp", (0.0, ad, as_, ar)), ("noiseAmp", (0.0, ad, as_, ar)),
                                 ("filter", (0.0, fd, fs, fr)), ("noiseFilter", (0.0, fd, fs, fr))):
        v[prefix + "Attack"], v[prefix + "Decay"], v[prefix + "Sustain"], v[prefix + "Release"] = a, d, s, r
    assert set(v) == set(VOICE_KEYS)
    return v


# ---------------------------------------------------------------------------------------------
# Musical units to stored settings, rounded so that the descriptions read as a sound designer set them.

def _r(x):
    return round(min(max(x, 0.0), 1.0), 4)


def osc1(hz):
    """Oscillator 1 runs from 38 Hz to 2.2 kHz."""
    return _r(math.log(hz / 38.0) / math.log(57.894737))


def osc2(hz):
    """Oscillator 2 runs from 32 Hz to 3 kHz."""
    return _r(math.log(hz / 32.0) / math.log(93.75))


def cutoff(hz):
    """Filters run from 80 Hz to 12 kHz."""
    return _r(math.log(hz / 80.0) / math.log(150.0))


def seconds(t):
    """Envelope times run from 1 ms to 3 s, squared."""
    return _r(math.sqrt(max(t - 0.001, 0.0) / 2.999))


def sweep_seconds(t):
    return _r(((max(t, 0.005) - 0.005) / 0.495) ** (1.0 / 1.75))


def semitones(st):
    """A voice's master pitch: a whole octave either way."""
    return _r(0.5 + st / 24.0)


def pan(position):
    """-1 left .. +1 right."""
    return _r(0.5 + 0.5 * position)


def _envelopes(prefixes, decay, release, sustain, attack):
    values = {}
    for prefix in prefixes:
        values.update({prefix + "Attack": seconds(attack) if attack else 0.0, prefix + "Decay": seconds(decay),
                       prefix + "Sustain": sustain, prefix + "Release": seconds(release)})
    return values


def amp(decay, release, sustain=0.0, attack=0.0):
    """Both amplitude envelopes alike, times in seconds."""
    return _envelopes(("amp", "noiseAmp"), decay, release, sustain, attack)


def noise_amp(decay, release, sustain=0.0, attack=0.0):
    """The noise side's own amplitude envelope (the drum then mixes two branches)."""
    return _envelopes(("noiseAmp",), decay, release, sustain, attack)


def filter_env(decay, release, sustain=0.0, attack=0.0):
    """Both filter envelopes alike."""
    return _envelopes(("filter", "noiseFilter"), decay, release, sustain, attack)


def _merge(base, raw):
    base.update(raw)
    return base


def kick(hz=52, sweep=30, sweep_time=0.05, curve=0.18, decay=0.1, release=0.12, punch=0.5, wave=SINE,
         sub_wave=TRIANGLE, sub_hz=84, body=0.88, sub=0.24, click=0.05, fm=0.05, lp=420, res=0.16, env=0.5,
         fuzz=0.1, drive=0.0, crust=0.04, post=False, level=0.8, **raw):
    """A kick: a swept body oscillator over a sub oscillator, a touch of noise for the click."""
    return _merge(dict(osc1Waveform=wave, osc1Frequency=osc1(hz), osc2Waveform=sub_wave, osc2Frequency=osc2(sub_hz),
                       blendOsc1=body, blendOsc2=sub, blendNoise=click, fmAmount=fm, filterCutoff=cutoff(lp),
                       filterRes=res, filterEnvAmount=env, pitchSweepAmount=sweep,
                       pitchSweepDecay=sweep_seconds(sweep_time), pitchSweepCurve=curve, punch=punch,
                       dirtFuzz=fuzz, dirtDrive=drive, dirtCrust=crust, dirtPlacement=1 if post else 0,
                       masterVolume=level, **amp(decay, release)), raw)


def snare(hz=145, hz2=206, tone=0.26, tone2=0.22, noise=0.78, decay=0.04, release=0.05, bp=1900, res=0.2,
          mode=BAND_PASS, noise_type=WHITE, sweep=8, punch=0.46, wires=0.0, fuzz=0.16, drive=0.0, crust=0.08,
          post=True, level=0.8, **raw):
    """A snare: two tone oscillators and noise through one filter; wires are the noise FM."""
    return _merge(dict(osc1Frequency=osc1(hz), osc2Frequency=osc2(hz2), blendOsc1=tone, blendOsc2=tone2,
                       blendNoise=noise, noiseType=noise_type, filterCutoff=cutoff(bp), filterRes=res,
                       filterMode=mode, snareOscFilterCutoff=cutoff(bp), snareOscFilterRes=res,
                       snareOscFilterMode=mode, snareNoiseFilterCutoff=cutoff(bp), snareNoiseFilterRes=res,
                       snareNoiseFilterMode=mode, pitchSweepAmount=sweep, punch=punch, noiseFmAmount=wires,
                       snareWires=wires, dirtFuzz=fuzz, dirtDrive=drive, dirtCrust=crust,
                       dirtPlacement=1 if post else 0, masterVolume=level, **amp(decay, release)), raw)


def hat(decay=0.006, release=0.004, hp=5900, metal=0.3, noise=0.9, tone=0.1, noise_type=WHITE, drive=0.08,
        crust=0.1, legacy=False, level=0.85, position=0.0, **raw):
    """A closed hat: noise and a metallic square bank, high-passed."""
    return _merge(dict(filterCutoff=cutoff(hp), metalAmount=metal, blendNoise=noise, blendOsc1=tone,
                       noiseType=noise_type, dirtDrive=drive, dirtCrust=crust, useLegacyCymbalDSP=legacy,
                       masterVolume=level, masterPan=pan(position), **amp(decay, release)), raw)


def open_hat(decay=0.04, release=0.06, sustain=0.03, hp=5900, metal=0.36, noise=0.92, noise_type=WHITE,
             drive=0.1, crust=0.1, choke=True, legacy=False, level=0.82, position=0.0, **raw):
    return _merge(dict(filterCutoff=cutoff(hp), metalAmount=metal, blendNoise=noise, noiseType=noise_type,
                       dirtDrive=drive, dirtCrust=crust, chokeEnabled=choke, useLegacyCymbalDSP=legacy,
                       masterVolume=level, masterPan=pan(position), **amp(decay, release, sustain)), raw)


def clap(body=0.0, snap=0.0, spread=0.25, decay=0.03, release=0.03, bp=1300, noise_type=WHITE, metal=0.1,
         tail=0.0, drive=0.18, crust=0.06, level=0.75, position=0.0, **raw):
    """A clap: a burst of noise hits; body, snap, spread shape it, texture amount is its tail."""
    return _merge(dict(clapBody=body, clapSnap=snap, clapSpread=spread, filterCutoff=cutoff(bp),
                       noiseType=noise_type, metalAmount=metal, textureAmount=tail, dirtDrive=drive,
                       dirtCrust=crust, masterVolume=level, masterPan=pan(position), **amp(decay, release)), raw)


def tom(hz=120, sweep=18, sweep_time=0.08, decay=0.05, release=0.08, punch=0.4, wave=SINE, hz2=None,
        wave2=TRIANGLE, body=0.78, tone2=0.26, noise=0.08, lp=900, res=0.18, fuzz=0.11, drive=0.0, crust=0.04,
        level=0.78, position=0.0, **raw):
    """A tom: a swept oscillator with a second one a fifth or so above."""
    return _merge(dict(osc1Waveform=wave, osc1Frequency=osc1(hz), osc2Waveform=wave2,
                       osc2Frequency=osc2(hz2 if hz2 else hz * 1.2), blendOsc1=body, blendOsc2=tone2,
                       blendNoise=noise, filterCutoff=cutoff(lp), filterRes=res, pitchSweepAmount=sweep,
                       pitchSweepDecay=sweep_seconds(sweep_time), punch=punch, dirtFuzz=fuzz, dirtDrive=drive,
                       dirtCrust=crust, masterVolume=level, masterPan=pan(position), **amp(decay, release)), raw)


def crash(decay=0.08, release=0.08, sustain=0.02, hp=6000, metal=0.42, noise=0.96, noise_type=PINK, drive=0.1,
          crust=0.12, legacy=False, level=0.88, position=0.0, **raw):
    return _merge(dict(filterCutoff=cutoff(hp), metalAmount=metal, blendNoise=noise, noiseType=noise_type,
                       dirtDrive=drive, dirtCrust=crust, useLegacyCymbalDSP=legacy, masterVolume=level,
                       masterPan=pan(position), **amp(decay, release, sustain)), raw)


# ---------------------------------------------------------------------------------------------
# Lanes.

_VELOCITIES = {"X": 1.0, "x": 0.82, "o": 0.62, "g": 0.42}


class Lane:
    def __init__(self, hits="", length=None, notes=None, rolls=None, complexity=None, volume=0.85, position=0.0,
                 muted=False, solo=False, at=None):
        self.hits = hits
        self.at = dict(at or {})  # {step: velocity}, for velocities the letters do not name
        self.length = length
        self.notes = list(notes or [])
        self.rolls = dict(rolls or {})
        self.complexity = complexity
        self.volume = volume
        self.position = position
        self.muted = muted
        self.solo = solo


def _parse_hits(row):
    velocities = []
    for ch in row:
        if ch in " |":
            continue
        if ch == ".":
            velocities.append(None)
        elif ch in _VELOCITIES:
            velocities.append(_VELOCITIES[ch])
        elif ch.isdigit() and ch != "0":
            velocities.append(int(ch) / 10.0)
        else:
            raise ValueError("unknown hit %r in %r" % (ch, row))
    return velocities


def _empty_step():
    return {"active": False, "velocity": 0.8, "pitch": 0.5, "rollGlueLength": 1, "rollDivision": 1,
            "swingRoll": False}


def build_lane(index, spec, total_steps):
    if isinstance(spec, str):
        spec = Lane(spec)
    length = spec.length or total_steps
    steps = [_empty_step() for _ in range(MAX_STEPS)]
    row = _parse_hits(spec.hits) if spec.hits else []
    hits = 0
    if row:
        for s in range(length):
            velocity = row[s % len(row)]
            if velocity is None:
                continue
            step = steps[s]
            step["active"] = True
            step["velocity"] = velocity
            if spec.notes:
                st = spec.notes[hits % len(spec.notes)]
                if abs(st) > STEP_PITCH_RANGE[index]:
                    raise ValueError("lane %d: %r semitones is beyond its step pitch range" % (index, st))
                step["pitch"] = round(0.5 + st / (2.0 * STEP_PITCH_RANGE[index]), 6)
            hits += 1
    for s, velocity in spec.at.items():
        steps[s]["active"] = True
        steps[s]["velocity"] = velocity
        hits += 1
    for s, roll in spec.rolls.items():
        division, glue, timing = (roll, 1, "straight") if isinstance(roll, int) else (tuple(roll) + ("straight",))[:3]
        if not steps[s]["active"]:
            raise ValueError("lane %d: the roll on step %d has no hit" % (index, s))
        steps[s]["rollDivision"] = division
        steps[s]["rollGlueLength"] = glue
        steps[s]["swingRoll"] = timing == "swing"
    complexity = spec.complexity if spec.complexity is not None else min(8, (hits + 3) // 4)
    return {"activeLength": length, "complexity": complexity, "muted": spec.muted, "solo": spec.solo,
            "volume": spec.volume, "pan": pan(spec.position), "steps": steps}


# ---------------------------------------------------------------------------------------------
# Patches.

# Weights of the kit dynamics when a patch only names the amount.
_DYNAMIC_WEIGHTS = (1.0, 1.0, 0.95, 0.8, 0.68, 0.6, 0.4)

_READER_DEFAULTS = {"internalTimeSignatureNumerator": 4, "internalTimeSignatureDenominator": 4, "patternBars": 1,
                    "dynamicEnabled": False, "dynamicOverallAmount": 0.7, "dynamicWeightKick": 1.0,
                    "dynamicWeightSnare": 1.0, "dynamicWeightToms": 0.95, "dynamicWeightClosedHat": 0.8,
                    "dynamicWeightOpenHat": 0.68, "dynamicWeightClap": 0.6, "dynamicWeightCymbalCrash": 0.4}

_CHILD_ORDERS = ("pairs", "voices-first", "lanes-first")


class Patch:
    pass


def patch(file_name, name, intent, kit, lanes, tempo, meter=(4, 4), bars=1, swing=0.5, volume=0.8, dynamics=None,
          group="A", steps=MAX_STEPS, order=0, stored_name=None, child_order=None, omit_voice_keys=(),
          omit_step_keys=(), timestamp=None):
    """One document. `kit` maps lanes to the settings that differ from the start-up kit."""
    p = Patch()
    p.file_name = file_name
    p.name = name
    p.intent = intent
    p.group = group
    p.step_count = steps
    p.order = order
    p.stored_name = stored_name or name
    p.stored_category = {"A": "FACTORY", "B": "Factory", "C": "Factory", "D": "Drums"}[group]
    p.stored_id = make_stable_content_id(p.stored_name) if group == "A" else "factory-" + make_stable_content_id(p.stored_name)
    p.child_order = child_order or _CHILD_ORDERS[order % 3]
    p.omit_voice_keys = tuple(omit_voice_keys)
    p.omit_step_keys = tuple(omit_step_keys)
    p.timestamp = timestamp or "2024-%02d-%02dT%02d:%02d:%02d.%03d%s" % (
        1 + order % 12, 1 + (order * 7) % 28, 9 + order % 11, (order * 13) % 60, (order * 29) % 60,
        (order * 137) % 1000, "Z" if order % 4 == 0 else "+01:00")

    numerator, denominator = meter
    enabled, amount = (False, 0.7) if dynamics is None else (True, dynamics)
    p.root = {"sequencerMode": 0, "internalTempoBpm": float(tempo), "internalTimeSignatureNumerator": numerator,
              "internalTimeSignatureDenominator": denominator, "patternBars": bars, "masterVolume": volume,
              "swing": swing, "dynamicEnabled": enabled, "dynamicOverallAmount": amount}
    for key, weight in zip(("dynamicWeightKick", "dynamicWeightSnare", "dynamicWeightToms", "dynamicWeightClosedHat",
                            "dynamicWeightOpenHat", "dynamicWeightClap", "dynamicWeightCymbalCrash"), _DYNAMIC_WEIGHTS):
        p.root[key] = weight

    p.voices = [default_voice(i) for i in range(NUM_VOICES)]
    for lane, settings in kit.items():
        unknown = set(settings) - set(VOICE_KEYS)
        if unknown:
            raise ValueError("%s: unknown voice keys %s" % (file_name, sorted(unknown)))
        p.voices[lane].update(settings)

    total = steps_per_bar(numerator, denominator) * bars
    try:
        p.lanes = [build_lane(i, lanes.get(i, ""), total) for i in range(NUM_VOICES)]
    except ValueError as e:
        raise ValueError("%s: %s" % (file_name, e))

    # What a document leaves out, the reader fills in; the description must say the same.
    if group in ("C", "D"):
        for key, default in _READER_DEFAULTS.items():
            if f32(p.root[key]) != f32(default):
                raise ValueError("%s: %s is not stored in this document group" % (file_name, key))
    for key in p.omit_voice_keys:
        for v, voice in enumerate(p.voices):
            if voice[key] != default_voice(v)[key]:
                raise ValueError("%s: voice %d %s is not stored in this document" % (file_name, v, key))
    for lane in p.lanes:
        for s, step in enumerate(lane["steps"]):
            if s >= steps and step != _empty_step():
                raise ValueError("%s: step %d lies beyond the document's steps" % (file_name, s))
            if "rollGlueLength" in omit_step_keys and step["rollGlueLength"] != 1:
                raise ValueError("%s: glue is not stored in this document" % file_name)
            rolled = step["rollGlueLength"] != 1 or step["rollDivision"] != 1 or step["swingRoll"]
            if steps != MAX_STEPS and rolled:
                raise ValueError("%s: rolls are not stored in this document" % file_name)
    return p
