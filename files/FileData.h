#pragma once

// One whole file in memory with a read cursor. Every reader stays inside the
// data: reads past the end answer -1, false or null, never an error. The
// cursor always stays between 0 and the length.

#include <string>

class FileData {
public:
    // Reads the whole file. The name is stored with every '/' turned into
    // '\\' (the requested name keeps it as given); the name handed to the
    // system has '\\' turned into '/'. A file that cannot be opened, is not
    // a regular file, cannot be sized or read whole, or does not fit an int
    // gives a FileData that is not OK, with length 0.
    explicit FileData(const char* fileName);
    // Takes over a malloc-family block of length bytes (not copied); the
    // name is empty.
    FileData(unsigned char* bytes, int length);
    ~FileData();
    FileData(const FileData&) = delete;
    FileData& operator=(const FileData&) = delete;

    bool isOk() const { return bytes != nullptr; }
    int getLength() const { return length; }
    bool isEof() const { return pos >= length; }
    // The name the file was read under ('\\' form); empty for a block.
    const std::string& getName() const { return fileName; }
    // The name as the program asked for it, for messages: openFile's
    // argument (also for a file found in a folder or an archive), the
    // constructor's for a file read by name; empty for a block nobody
    // named.
    const std::string& getRequestedName() const { return requestedName; }
    void setRequestedName(const std::string& name) { requestedName = name; }

    // Null when offset is outside the data.
    const unsigned char* getPtr(int offset) const;
    // The byte at the cursor, unchecked: at the end it points just past the
    // last byte.
    const unsigned char* getCurPtr() const { return bytes + pos; }

    // The byte at the cursor (0..255), or -1 at the end.
    int getByte();
    // Copies up to count bytes (cut at the end) and returns how many, or -1
    // when the cursor is already at the end. count must not be negative.
    int getBytes(void* buffer, int count);
    // Reads up to the next terminator (not included) and steps past it; with
    // a CR terminator a following LF is consumed too. False at the end, with
    // text left as it was.
    bool getString(std::string& text, char terminator);
    // Both clamp the cursor to 0..length and return it.
    int seekAbs(int offset);
    int seekCur(int delta);

private:
    unsigned char* bytes;
    int length;
    int pos;
    std::string fileName;
    std::string requestedName;
};
