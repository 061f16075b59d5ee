// The count of a process's readers and writers of a suite file: a writer closes every reader of
// the file that is open in the process, whichever mapping it was told to use.
#include "platform/defaults/index_readers.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::platform {
namespace {

struct Reader {
    bool open = true;
    bool busy = false;
    static bool closeIfIdle(void* owner) {
        auto* reader = static_cast<Reader*>(owner);
        if (reader->busy) return false;
        reader->open = false;
        return true;
    }
    IndexReader handle() { return {this, &Reader::closeIfIdle}; }
};

// A reader that comes while a writer is at work maps the index as a writer would, yet it is
// counted all the same: SQLite maps the index only at its first read, by when the writer may be
// gone and another reader may have made a read-only mapping, which it then shares.
TEST(IndexReadersTest, WritersCloseEveryReaderOfTheFile) {
    const std::string file = "/suite/counted-readers.sqlite3";
    const std::string otherFile = "/suite/other.sqlite3";
    Reader first, during, other;
    EXPECT_EQ(addIndexReader(file, first.handle()), IndexMapping::readOnly);
    EXPECT_EQ(addIndexReader(otherFile, other.handle()), IndexMapping::readOnly);

    ASSERT_TRUE(addIndexWriter(file, 0));
    EXPECT_FALSE(first.open);
    EXPECT_EQ(addIndexReader(file, during.handle()), IndexMapping::writable);
    forgetIndexWriter(file);

    ASSERT_TRUE(addIndexWriter(file, 0));
    EXPECT_FALSE(during.open) << "a reader that came while a writer was at work stayed open";
    EXPECT_TRUE(other.open) << "a reader of another file was closed";
    forgetIndexWriter(file);
    forgetIndexReader(otherFile, &other);
}

TEST(IndexReadersTest, AWriterGivesUpOnABusyReaderAfterItsTimeout) {
    const std::string file = "/suite/busy-reader.sqlite3";
    Reader busy;
    busy.busy = true;
    ASSERT_EQ(addIndexReader(file, busy.handle()), IndexMapping::readOnly);
    EXPECT_FALSE(addIndexWriter(file, 5));
    EXPECT_TRUE(busy.open);
    forgetIndexWriter(file);
    busy.busy = false;
    EXPECT_TRUE(addIndexWriter(file, 0));
    EXPECT_FALSE(busy.open);
    forgetIndexWriter(file);
}

}  // namespace
}  // namespace orvel::platform
