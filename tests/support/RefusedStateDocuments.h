#pragma once

namespace tamzo::test
{
// Documents the state reader must refuse: malformed, or ones it would misread, stop on, or
// allocate for without bound. Every reader of state documents refuses the same ones.
inline constexpr const char* refusedStateDocuments[] = {
    "",
    "   ",
    "plain text",
    "<",
    "<PLOVEKState",
    "<PLOVEKState presetName=\"unterminated/>",
    "<PLOVEKState><Voice index=\"0\"></PLOVEKState",
    "<PLOVEKState><Voice>",
    "<!DOCTYPE s [<!ENTITY e \"<Voice index='8'/>\">]><PLOVEKState>&e;</PLOVEKState>",
    "<!DOCTYPE s [<!ENTITY e \"&e;\">]><PLOVEKState presetName=\"&e;\"/>",
    "<PLOVEKState presetName=\"&unknown;\"/>",
    "<PLOVEKState>&skip</PLOVEKState>;<Voice/>",
    "<PLOVEKState presetName=\"&#x;\"/>",
    "<PLOVEKState presetName=\"&#x123456789;\"/>",
    "<PLOVEKState presetName=\"&#12a;\"/>",
    "<PLOVEKState presetName=\"&#x\"/>",
    "<PLOVEKState><?pi?>text</PLOVEKState>",
    "<PLOVEKState> <?pi?> text</PLOVEKState>",
    "<1PLOVEKState/>",
    "<PLOVEKState 1index=\"0\"/>",
    "<PLOVEKState -a=\"0\"/>",
    "< PLOVEKState/>",
    "<PLOVEKState index=0/>",
    "<PLOVEKState index/>",
    "<PLOVEKState><!bad></PLOVEKState>",
    "<PLOVEKState><![CDATA[open</PLOVEKState>",
    "<!-- open <PLOVEKState/>",
    "<?pi open <PLOVEKState/>",
    "<PLOVEKState></",
    // Binary data the conversion would allocate before decoding a byte of it.
    "<PLOVEKState base64:other=\"-1.AAAA\"/>",
    "<PLOVEKState><Voice base64:index=\"2000000000.A\"/></PLOVEKState>",
    "<PLOVEKState><Lane><Step base64:=\"&#45;5.A\"/></Lane></PLOVEKState>",
    "<PLOVEKState base64:presetName=\"4.QUJD\"/>",
    "<PLOVEKState><Lane base64:index=\"99999999999999999999999999.A\"/></PLOVEKState>",
};
} // namespace tamzo::test
