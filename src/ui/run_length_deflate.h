#pragma once
#include <cstddef>
#include <cstdint>

// Raw deflate (RFC 1951) that looks for one kind of match only: a run of the byte just before,
// at distance 1. On rows after the PNG Sub filter that finds what zlib's run-length strategy
// finds, in a fraction of its time: one pass to find the runs and count the symbols, one to write
// them, with a code built for the whole input.
namespace orvel::ui {

enum class DeflateEnd {
    // Ends on a byte boundary with an empty stored block, so that more deflate data may follow
    // (what zlib's sync flush writes).
    syncFlush,
    // The input's last block is the stream's last, padded to a byte.
    finalBlock,
};

// How the input is scanned for runs: with the widest vectors the processor has, or by the form
// processors without AVX2 take, which any processor runs. Both find the same runs.
enum class RunScan {
    widest,
    portable,
};

// The most bytes runLengthDeflate writes for `inputBytes`: never much more than stored.
std::size_t runLengthDeflateBound(std::size_t inputBytes);

// Writes `input` compressed to `output`, which has room for runLengthDeflateBound(size) bytes,
// and returns how many bytes were written; `symbols` has room for `size` of them. The data start
// on a byte boundary.
std::size_t runLengthDeflate(const std::uint8_t* input, std::size_t size, DeflateEnd end, std::uint8_t* output,
                             std::uint16_t* symbols, RunScan scan = RunScan::widest);

}  // namespace orvel::ui
