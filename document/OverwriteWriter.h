// The writer that overwrites a file in place, for a file that cannot be replaced through a
// temporary file (TOverwriteNeed): it keeps the file's inode, and so its names, owner and
// attributes.
#pragma once

#include "document/FileDescriptor.h"
#include "document/FileWriter.h"

#include <string_view>

namespace orvelin {

// Gathers the new bytes outside the folder; on Commit() makes a synced copy of the old ones
// (OverwriteJournal.h), reserves room for the new size on the file, and only then writes it
// over a piece at a time and cuts it to its length. A failure on the way puts the old bytes
// back; if even that fails, the failure says where their copy is.
class TOverwriteWriter final : public TFileWriter {
public:
    // Opens the file and a place for the new bytes; throws EFileFailure with Create.
    TOverwriteWriter(const TWriteTarget& target, TOverwriteNeed need);

    void Write(std::string_view bytes) override;
    void Commit() override;

private:
    [[noreturn]] void Fail(TFileStep step, int error, std::string detail) const;

    const TWriteTarget& target_;
    TOverwriteNeed need_;
    TFileDescriptor file_;     // the file itself, read and written
    TFileDescriptor gathered_; // the new bytes, in a file without a name
    long long written_ = 0;
};

} // namespace orvelin
