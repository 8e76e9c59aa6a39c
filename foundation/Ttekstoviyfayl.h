#pragma once
// TTekstoviyFayl reads a text file from start to end and hands every line, as Windows-1251 bytes
// without its line end, to a handler that the owner supplies together with a context pointer.

#include <cstdint>

#include "foundation/ContentDigest.h"
#include "foundation/Tansistring.h"
#include "platform/Files.h"

class TTekstoviyFayl;

// Called once per line; the line is the handler's own copy. Returning false stops the reading.
using TLineHandler = bool (*)(TAnsiString line, TTekstoviyFayl* reader, void* context);

// Lines end at LF or NUL; every CR byte is dropped wherever it stands, so CR LF and LF read
// alike and a lone CR joins the text on both sides. Empty lines are delivered as empty texts.
// The bytes after the last line end form one more line when there are any. A UTF-8 byte order
// mark at the very start of the file is skipped, so the first line is the same with or without it.
class TTekstoviyFayl {
  public:
    // The file is read in chunks of this many bytes; the buffer holds one byte more, which stays
    // NUL so that every scan of the buffer ends there at the latest. Where the chunks meet makes
    // no difference to the lines; large chunks keep the system calls few (about 330 for a file of
    // 21 MB).
    static constexpr std::uint32_t kChunkSize = 64 * 1024 - 1;
    static constexpr std::uint32_t kBufferSize = kChunkSize + 1;

    explicit TTekstoviyFayl(const TAnsiString& name);
    ~TTekstoviyFayl();
    TTekstoviyFayl(const TTekstoviyFayl&) = delete;
    TTekstoviyFayl& operator=(const TTekstoviyFayl&) = delete;

    void SetLineHandler(TLineHandler handler, void* handlerContext);
    // Every byte that the next reads take goes into digest as well (none: null).
    void SetDigest(ContentDigest* bytesRead) { digest = bytesRead; }

    // Reads the whole file from its beginning, handing each line to the handler in file order.
    // False when there is no handler (the file is then not touched), when the file cannot be
    // opened or read, or when the handler returned false. A successful read of a non-empty file
    // leaves the file open until the next Read, Close or destruction.
    bool Read();

    // Opens the file for the next Read and gives its size, so that a caller who sizes memory by
    // the file opens it only once: that Read reads this open file from its start instead of
    // opening the name again. Asked again before that Read, it gives the same size without a
    // look at the file. False, with size 0, when the file cannot be opened or sized.
    bool OpenAndSize(std::uint64_t& size);

    // True at once when the file is already open; otherwise opens it for reading.
    bool Open();
    // Closes the file when it is open.
    void Close();

    bool IsOpen() const { return handle != platform::kInvalidFile; }
    const TAnsiString& FileName() const { return fileName; }

  private:
    TLineHandler lineHandler = nullptr;
    void* context = nullptr;
    ContentDigest* digest = nullptr;
    TAnsiString fileName;
    platform::FileHandle handle = platform::kInvalidFile;
    bool sized = false;  // opened by OpenAndSize and not read from yet
    std::uint64_t openedSize = 0;
};
