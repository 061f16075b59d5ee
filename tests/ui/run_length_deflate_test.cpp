#include "ui/run_length_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvel::ui {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflated(const Bytes& input, DeflateEnd end, RunScan scan = RunScan::widest) {
    Bytes output(runLengthDeflateBound(input.size()));
    std::vector<std::uint16_t> symbols(input.size());
    output.resize(runLengthDeflate(input.data(), input.size(), end, output.data(), symbols.data(), scan));
    return output;
}

// Raw inflate by zlib, which rejects incomplete or over-subscribed codes; it must end exactly
// at the stream's end, with nothing left over.
std::string inflateFault(const Bytes& stream, const Bytes& expected) {
    z_stream inflater{};
    // Negative window bits select raw deflate with no zlib header or checksum, so the byte
    // comparison at the end is what catches wrong data. 15 is the full 32 KB window.
    if (inflateInit2(&inflater, -15) != Z_OK) return "inflateInit2";
    // The extra byte lets output that is too long be noticed, and gives zlib a real buffer when
    // nothing is expected.
    Bytes out(expected.size() + 1);
    // zlib declares its input pointer as non-const but only reads from it.
    inflater.next_in = const_cast<std::uint8_t*>(stream.data());
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = out.data();
    inflater.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&inflater, Z_FINISH);
    const std::size_t produced = inflater.total_out, left = inflater.avail_in;
    inflateEnd(&inflater);
    if (status != Z_STREAM_END) return "inflate: " + std::to_string(status);
    if (left != 0) return "bytes after the stream";
    out.resize(produced);
    return out == expected ? "" : "other bytes came back";
}

Bytes noise(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// Byte values with Fibonacci frequencies: the optimal code is longer than the 15 bits deflate allows.
Bytes fibonacciFrequencies() {
    Bytes bytes;
    std::size_t previous = 1, current = 1;
    for (int value = 0; value < 24; ++value) {
        // The counts run 1, 2, 3, 5, 8 and so on up to 75,025 for the last of the 24 values,
        // 196,416 bytes in all.
        for (std::size_t count = 0; count < current; ++count) bytes.push_back(static_cast<std::uint8_t>(value * 7));
        const std::size_t next = previous + current;
        previous = current;
        current = next;
    }
    // Interleaved, so that no value runs.
    Bytes mixed;
    // Takes each seventh byte from the starts 0 to 6, so each byte is used exactly once.
    for (std::size_t stride = 0; stride < 7; ++stride) {
        for (std::size_t at = stride; at < bytes.size(); at += 7) mixed.push_back(bytes[at]);
    }
    // Interleaving still leaves equal neighbours among the frequent values. Flipping the lowest
    // bit separates them: 7 7 7 7 becomes 7 6 7 6. Going left to right, each byte is compared with
    // its already changed neighbour.
    for (std::size_t at = 1; at < mixed.size(); ++at) {
        if (mixed[at] == mixed[at - 1]) mixed[at] ^= 1;
    }
    return mixed;
}

Bytes filteredRowsLike() {
    // Mostly small differences with runs of zeros of every length, some past the longest match.
    Bytes bytes;
    std::uint32_t seed = 7;
    for (int part = 0; part < 400; ++part) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t run = seed >> 23;  // 0…511
        // A fifth of the runs use a value other than zero, so runs cannot be handled for zero
        // alone.
        bytes.insert(bytes.end(), run, part % 5 == 0 ? 0x40 : 0);
        for (int index = 0; index < 20; ++index) {
            seed = seed * 1664525u + 1013904223u;
            // Gives -4 to 3, stored as the bytes 252 to 255 and 0 to 3.
            bytes.push_back(static_cast<std::uint8_t>((seed >> 29) - 4));
        }
    }
    return bytes;
}

// The shortest runs (a byte repeated three times after itself), at every distance from the next.
Bytes runsOfThree() {
    Bytes bytes;
    for (int gap = 1; gap < 40; ++gap) {
        // Successive bytes differ by 7, so the filler itself contains no runs.
        for (int index = 0; index < gap; ++index) bytes.push_back(static_cast<std::uint8_t>(bytes.size() * 7 + 1));
        // Four equal bytes are one literal followed by a match of 3, the shortest length deflate
        // can express.
        bytes.insert(bytes.end(), 4, static_cast<std::uint8_t>(gap));
    }
    return bytes;
}

struct InputCase {
    const char* name;
    Bytes bytes;
};

const std::vector<InputCase>& inputCases() {
    // Built on the first call and kept, so both tests work on the same data.
    static const std::vector<InputCase> cases{
        {"empty", {}},
        {"one byte", {42}},
        {"one value throughout", Bytes(100'000, 0)},
        {"runs of every length", filteredRowsLike()},
        {"noise, stored", noise(150'000, 3)},
        {"codes longer than the limit", fibonacciFrequencies()},
        {"two values", {1, 2, 1, 2, 2, 2, 2, 1}},
        {"runs of three at every offset", runsOfThree()},
        {"a run to the last byte", {9, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
    };
    return cases;
}

// Runs that end at the input's end, of lengths around the steps a run is measured in (16, 32 and
// 64 bytes) and the longest match, after enough bytes for the wide scans to reach them.
std::vector<Bytes> runsToTheEnd() {
    std::vector<Bytes> inputs;
    for (std::size_t length : {3, 15, 16, 17, 31, 32, 33, 34, 35, 63, 64, 65, 66, 96, 97, 127, 128, 129, 257, 258, 259, 300}) {
        Bytes bytes = noise(70, static_cast<std::uint32_t>(length));
        bytes.insert(bytes.end(), length, bytes.back());
        inputs.push_back(bytes);
    }
    return inputs;
}

TEST(RunLengthDeflate, EveryInputInflatesBackWithinTheBound) {
    for (const InputCase& input : inputCases()) {
        SCOPED_TRACE(input.name);
        const Bytes stream = deflated(input.bytes, DeflateEnd::finalBlock);
        EXPECT_LE(stream.size(), runLengthDeflateBound(input.bytes.size()));
        EXPECT_EQ(inflateFault(stream, input.bytes), "");
    }
    EXPECT_LT(deflated(Bytes(100'000, 0), DeflateEnd::finalBlock).size(), 200u);
    for (const Bytes& bytes : runsToTheEnd()) {
        SCOPED_TRACE(testing::Message() << "a run to the end, input of " << bytes.size());
        // The same byte goes on in memory past the input, where no match may reach.
        Bytes memory = bytes;
        memory.insert(memory.end(), 300, bytes.back());
        Bytes stream(runLengthDeflateBound(bytes.size()));
        std::vector<std::uint16_t> symbols(bytes.size());
        stream.resize(runLengthDeflate(memory.data(), bytes.size(), DeflateEnd::finalBlock, stream.data(), symbols.data()));
        EXPECT_EQ(inflateFault(stream, bytes), "");
        // Found as one match or a few, not as literals.
        EXPECT_LT(stream.size(), 125u);  // 70 bytes of noise and their code: some 110
    }
}

// Sixteen values, none the same as the one before: no runs, and too few values to be stored.
Bytes varied(std::size_t size, std::uint32_t seed) {
    Bytes bytes = noise(size, seed);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        bytes[at] &= 15;
        if (at > 0 && bytes[at] == bytes[at - 1]) bytes[at] ^= 1;
    }
    return bytes;
}

// A run after `before` bytes without one, then more such bytes: runs that start at and around the ends
// of the 256-byte blocks the wide scan takes (the first from byte 1) and of their 64-byte words,
// and reach past them.
std::vector<Bytes> runsAcrossBlockEnds() {
    std::vector<Bytes> inputs;
    for (std::size_t before : {62, 63, 64, 65, 127, 128, 129, 192, 250, 253, 254, 255, 256, 257, 258, 510, 511, 512, 513}) {
        for (std::size_t length : {3, 4, 5, 63, 64, 65, 255, 256, 257, 258, 259, 261, 516, 517}) {
            Bytes bytes = varied(before, static_cast<std::uint32_t>(before * 1000 + length));
            bytes.insert(bytes.end(), length, bytes.back());
            const Bytes after = varied(600, static_cast<std::uint32_t>(length));
            bytes.insert(bytes.end(), after.begin(), after.end());
            inputs.push_back(bytes);
        }
    }
    return inputs;
}

// The portable scan, which processors without AVX2 take, finds the same runs: the same stream.
TEST(RunLengthDeflate, BothScansGiveTheSameStream) {
    std::vector<Bytes> inputs = runsToTheEnd();
    for (const Bytes& bytes : runsAcrossBlockEnds()) {
        EXPECT_EQ(inflateFault(deflated(bytes, DeflateEnd::finalBlock), bytes), "");
        inputs.push_back(bytes);
    }
    for (const InputCase& input : inputCases()) inputs.push_back(input.bytes);
    for (const Bytes& bytes : inputs) {
        SCOPED_TRACE(testing::Message() << "input of " << bytes.size());
        EXPECT_EQ(deflated(bytes, DeflateEnd::finalBlock, RunScan::portable), deflated(bytes, DeflateEnd::finalBlock));
    }
}

TEST(RunLengthDeflate, SyncFlushedPartsJoinIntoOneStream) {
    Bytes joined, expected;
    for (const InputCase& input : inputCases()) {
        // A sync flush ends on a byte boundary without marking the last block, so parts can be
        // joined byte by byte. The empty input takes part as well and must not disturb what
        // follows.
        const Bytes part = deflated(input.bytes, DeflateEnd::syncFlush);
        joined.insert(joined.end(), part.begin(), part.end());
        expected.insert(expected.end(), input.bytes.begin(), input.bytes.end());
    }
    // Only this last part carries the final-block mark; without it inflate would not report the
    // end of the stream.
    const Bytes last = deflated(filteredRowsLike(), DeflateEnd::finalBlock);
    joined.insert(joined.end(), last.begin(), last.end());
    const Bytes tail = filteredRowsLike();
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(inflateFault(joined, expected), "");
}

}  // namespace
}  // namespace orvel::ui
