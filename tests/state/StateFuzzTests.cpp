/*
 * Feeds damaged state documents and random bytes to exerciseStateInput and fails on the first
 * broken rule it reports. makeSeeds supplies the starting documents and mutate edits them at
 * random. Each test owns one processor and restores every input into it, so an input meets
 * whatever state the earlier ones left behind. The random generators have fixed seeds, so adding,
 * removing or reordering a draw changes all the inputs after it.
 */
#include "state/StateFuzzDriver.h"
#include "state/StateXml.h"
#include "support/TestEnvironment.h"

#include <chrono>
#include <string>
#include <vector>

namespace
{
// Seeds: a whole captured state, the older layouts and the small trees of the library.
std::vector<std::string> makeSeeds (PLOVEKAudioProcessor& processor)
{
    // The order matters: the test picks the captured state by its index 0 and the small documents
    // by the indices after it.
    std::vector<std::string> seeds;
    seeds.push_back (processor.captureCurrentStateSnapshot().createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
    // Holds values the invariants forbid together: the glue on step 4 lies inside the steps 0 to 7
    // that step 0 already glues, and voice 7 states a metalAmount although it must end up as zero
    // there.
    seeds.push_back (R"(<PLOVEKState bar2Active="1" internalTimeSignatureNumerator="7" internalTimeSignatureDenominator="8">)"
                     R"(<Voice index="0"/><Voice index="1" snareWires="0.4"/><Voice index="2"/><Voice index="3"/>)"
                     R"(<Voice index="4" osc1Waveform="3"/><Voice index="5"/><Voice index="6"/><Voice index="7" metalAmount="0.3"/>)"
                     R"(<Lane index="7" activeLength="12"><Step index="0" active="1" rollGlueLength="8" rollDivision="16" rollTiming="SWING"/>)"
                     R"(<Step index="4" rollGlueLength="4"/></Lane></PLOVEKState>)");
    seeds.push_back (R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n"
                     R"(<PLOVEKState presetType="kit" kitId="k1" dynamicEnabled="1" dynamicWeightKick="0.5">)"
                     R"(<Voice index="0" textureFilePath="kick.wav" textureAmount="0.8" dirtFuzz="0.5"/>)"
                     R"(<DrumRef index="1" drumId="d-1"/></PLOVEKState>)");
    // The lane is both muted and solo, and step 15 starts a glue inside the one step 14 opened, so
    // the reader must settle both conflicts.
    seeds.push_back (R"(<PLOVEKState patternBars="2" swing="0.3"><Lane index="2" muted="1" solo="1">)"
                     R"(<Step index="14" rollGlueLength="4"/><Step index="15" rollGlueLength="2"/></Lane></PLOVEKState>)");
    return seeds;
}

// Whole tags, lone delimiters and extreme numbers, inserted as they stand. 2147483648, for
// instance, is one more than a signed 32-bit integer holds.
const char* const tokens[] = {
    "<Voice index=\"7\">", "<Lane index=\"8\">", "<Step index=\"55\" rollGlueLength=\"8\"/>", "</Lane>", "</Voice>",
    "</PLOVEKState>", "<PLOVEKState>", "<?pi?>", "<!--", "-->", "<![CDATA[", "]]>", "&amp;", "&#x41;", "&#65;",
    "&bogus;", "\"", "'", "<", ">", "/>", "=", " index=\"-3\"", " index=\"2147483648\"", " internalTempoBpm=\"nan\"",
    " patternBars=\"99999999999\"", "1e999", "-1e-999", "inf", "0x10", "\xc3\xa9", "\xff\xfe", "\xf0\x9f\x8e\xb5",
    " base64:=\"AA==\"", " base64:presetName=\"QUJD\"", "<!DOCTYPE x>", "\n", "\t",
    // Numbers and sizes no real document states: long exponents and digit runs, overflowing flags,
    // binary data claiming more than its text holds.
    "e999999999999", "E-999999999999", "e+2147483648", "99999999999999999999999999999999999999999999",
    " muted=\"4294967296\"", " masterVolume=\"1e999999999999\"", " base64:a=\"8388608.QUJD\"", " base64:b=\"99999999999.\"",
};

// Mostly small edits; cutting the document short is rare, since it always ends the document.
int weightedOperation (juce::Random& random)
{
    // Each entry is one chance in twenty: operations 1 and 4 get four each, the cut (6) gets one.
    static const int table[] = { 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 6 };
    return table[random.nextInt ((int) std::size (table))];
}

std::string mutate (std::string input, const std::vector<std::string>& seeds, juce::Random& random)
{
    const auto operations = 1 + random.nextInt (3);
    for (int n = 0; n < operations; ++n)
    {
        // nextInt needs a positive bound, so an emptied document is edited at 0, where insert,
        // erase and resize still work.
        const auto at = input.empty() ? 0 : (size_t) random.nextInt ((int) input.size());
        switch (weightedOperation (random))
        {
            // Flips one bit, which can turn markup into other markup: '<' (0x3c) with bit 1
            // flipped is '>' (0x3e).
            case 0:
                if (! input.empty())
                    input[at] = (char) (input[at] ^ (1 << random.nextInt (8)));
                break;
            case 1:
                if (! input.empty())
                    input[at] = "<>/=\"'&;!?-[]# \n0123456789.eE"[random.nextInt (30)];
                break;
            case 2:
                // erase stops at the end of the string, so a count that reaches past it is
                // harmless.
                input.erase (at, (size_t) (1 + random.nextInt (16)));
                break;
            case 3:
            {
                const auto length = (size_t) (1 + random.nextInt (512));
                const auto piece = input.substr (at, length);
                // The + 1 lets the copied piece land after the last byte too.
                input.insert ((size_t) random.nextInt ((int) input.size() + 1), piece);
                break;
            }
            case 4:
                input.insert (at, tokens[random.nextInt ((int) std::size (tokens))]);
                break;
            case 5:
            {
                const auto& other = seeds[(size_t) random.nextInt ((int) seeds.size())];
                const auto from = (size_t) random.nextInt ((int) other.size());
                // The span may start and end in the middle of a tag, and may come from the same
                // seed.
                input.insert (at, other.substr (from, (size_t) (1 + random.nextInt (256))));
                break;
            }
            default:
                // at lies below the size, so this shortens any document that is not empty; at 0 it
                // leaves nothing for the edits that follow.
                input.resize (at);
                break;
        }
    }
    return input;
}

class StateFuzzTest : public tamzo::test::ProcessorTest
{
protected:
    // GoogleTest builds a new fixture for each test, so the two tests do not share a processor.
    std::unique_ptr<PLOVEKAudioProcessor> processor = tamzo::test::makeProcessor();
};

TEST_F (StateFuzzTest, MutatedDocumentsNeverBreakTheReader)
{
    const auto seeds = makeSeeds (*processor);
    juce::Random random (20240611);

    // A fixed number of mutants from a fixed seed: the same inputs on every run.
    constexpr int mutants = 400;
    int parsedAsState = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < mutants; ++i)
    {
        // The big captured state is slow to read; most mutants start from the small seeds.
        const auto& seed = seeds[(size_t) (i % 25 == 0 ? 0 : 1 + random.nextInt ((int) seeds.size() - 1))];
        const auto input = mutate (seed, seeds, random);

        // The slow save runs for 8 of the 400 mutants. Multiples of 50 are also multiples of 25,
        // so these all start from the captured state.
        const auto violation = tamzo::test::exerciseStateInput (*processor, input.data(), input.size(), i % 50 == 0);
        ASSERT_EQ (violation, "") << "mutant " << i << ": " << input.substr (0, 400);

        // Parsed again because exerciseStateInput reports only violations, not whether the
        // document was taken.
        if (tamzo::state::parseStateTree (juce::String::createStringFromData (input.data(), (int) input.size())).hasType ("PLOVEKState"))
            ++parsedAsState;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    RecordProperty ("mutants", mutants);
    RecordProperty ("parsedAsState", parsedAsState);
    RecordProperty ("seconds", std::to_string (seconds));

    // The mutants must still reach the reader, not only the document check.
    EXPECT_GT (parsedAsState, mutants / 8);
}

TEST_F (StateFuzzTest, ArbitraryBytesNeverBreakTheReader)
{
    juce::Random random (77);
    for (int i = 0; i < 300; ++i)
    {
        // Lengths run from 0 to 63, so empty input is covered too.
        std::string bytes ((size_t) random.nextInt (64), '\0');
        for (auto& b : bytes)
            b = (char) random.nextInt (256);
        // Every third input opens like a state's root, so the noise lands among its attributes and
        // not before any tag.
        if (i % 3 == 0)
            bytes = "<PLOVEKState " + bytes;

        ASSERT_EQ (tamzo::test::exerciseStateInput (*processor, bytes.data(), bytes.size(), i % 50 == 0), "") << i;
    }
}
} // namespace
