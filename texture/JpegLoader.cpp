#include "texture/JpegLoader.h"

#include "files/FileData.h"
#include "texture/Texture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// The library's error exit must not return; ours jumps back into
// JpegLoader::load, which finds the jump buffer right after the library's
// fields.
struct ErrorManager {
    jpeg_error_mgr library;
    jmp_buf recovery;
};

void jumpToRecovery(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

// The whole file is in the buffer from the start.
struct MemorySource {
    jpeg_source_mgr library;
    bool ranOut;
};

void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

// Only called once the data is used up: the file ended before the library had
// all it needs. An end-of-image marker lets the library wind down without
// reading past the data; the picture is incomplete all the same.
boolean fillInput(j_decompress_ptr cinfo)
{
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    MemorySource* source = reinterpret_cast<MemorySource*>(cinfo->src);
    source->ranOut = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    source->library.next_input_byte = endOfImage;
    source->library.bytes_in_buffer = sizeof endOfImage;
    return TRUE;
}

// A skip past the end stops at the end; the next read then hits fillInput.
void skipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    const size_t skipped = std::min(static_cast<size_t>(count), source->bytes_in_buffer);
    source->next_input_byte += skipped;
    source->bytes_in_buffer -= skipped;
}

// Every scan of a progressive file is a pass over the whole image, so a
// damaged file made of many small scans could keep the decoder busy for
// hours. Real encoders write a dozen or so.
const int maxScans = 1000;

void limitScans(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > maxScans)
        ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
}

// Rows handed to the library per call, so that it can write several of its
// output rows at once.
const int rowsPerCall = 16;

} // namespace

Texture* JpegLoader::load(FileData* file)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    MemorySource source;
    jpeg_progress_mgr progress;
    Texture* volatile image = nullptr;

    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = jumpToRecovery;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);

    source.library.next_input_byte = file->getCurPtr();
    source.library.bytes_in_buffer = static_cast<size_t>(file->getLength() - file->seekCur(0));
    source.library.init_source = initSource;
    source.library.fill_input_buffer = fillInput;
    source.library.skip_input_data = skipInput;
    source.library.resync_to_restart = jpeg_resync_to_restart;
    source.library.term_source = termSource;
    source.ranOut = false;
    cinfo.src = &source.library;
    progress.progress_monitor = limitScans;
    cinfo.progress = &progress;

    jpeg_read_header(&cinfo, TRUE);
    // The library turns grey-scale into three equal channels itself, so
    // every file decodes straight into the image's rows.
    cinfo.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    image = new Texture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                        3);
    if (!image->getData())
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    jpeg_start_decompress(&cinfo);

    // Scan line n is the picture's row n from the top; the image's row 0 is
    // the bottom.
    const int height = image->getHeight();
    const size_t bytesPerLine = static_cast<size_t>(image->getBytesPerLine());
    unsigned char* const data = image->getData();
    JSAMPROW rows[rowsPerCall];
    while (!source.ranOut && cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        const int count = std::min(rowsPerCall, height - first);
        for (int i = 0; i < count; ++i)
            rows[i] = data + static_cast<size_t>(height - 1 - first - i) * bytesPerLine;
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    // Finishing reads on to the end-of-image marker, which may be missing.
    if (!source.ranOut)
        jpeg_finish_decompress(&cinfo);
    if (source.ranOut)
        ERREXIT(&cinfo, JERR_INPUT_EOF);
    jpeg_destroy_decompress(&cinfo);
    return image;
}
