#include "image/JpegLoader.h"

#include "files/FileData.h"
#include "system/DecodeLimit.h"
#include "image/GpuShape.h"
#include "image/Texture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

using namespace demokit::internal;

namespace {

const char* const kind = "JPEG";

// The library's error exit must not return; ours reports the library's
// reason (unless the decoder gave its own already) and jumps back into
// JpegLoader::load, which finds the jump buffer and the file right after
// the library's fields.
struct ErrorManager {
    jpeg_error_mgr library;
    jmp_buf recovery;
    const FileData* file;
    bool reported;
};

ErrorManager& errorsOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

void jumpToRecovery(j_common_ptr cinfo)
{
    ErrorManager& errors = errorsOf(cinfo);
    if (!errors.reported) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        refuseFile(kind, *errors.file, "%s", text);
    }
    longjmp(errors.recovery, 1);
}

// The library shows its warnings (the first of a file) through this.
void reportWarning(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    warnAboutFile(kind, *errorsOf(cinfo).file, "%s", text);
}

// A refusal of the decoder's own, which has said why already.
[[noreturn]] void refuseReported(jpeg_decompress_struct& cinfo)
{
    errorsOf(reinterpret_cast<j_common_ptr>(&cinfo)).reported = true;
    ERREXIT(&cinfo, JERR_NO_IMAGE);
    std::abort(); // the error exit does not return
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
// reading past the data, filling what is missing as it does for djpeg, with
// the same warning.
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

// Huffman coding spends at least one bit on every block of every component
// (its DC code), so a file holds at least a byte for each 8 blocks of its
// picture. One that claims more blocks than that for the data after its
// headers would be mostly the library's fill for missing data, and is
// refused before anything is allocated; a real file spends far more than a
// bit on a block, so even a badly cut one passes. Small pictures always
// pass. Arithmetic coding can spend less than a bit on a block, so such a
// file of a flat picture past the floor is refused as well.
const uint64_t blocksPerByte = 8;
const uint64_t alwaysAllowedBlocks = 1 << 15;

// Every scan is a pass over the blocks of its components, so a damaged file
// made of many small scans could keep the decoder busy for hours. The
// blocks all scans cover together are held to this many times the blocks
// the file's size allows, and the scans themselves to a count no real
// encoder comes near (they write a dozen or so).
const uint64_t passesPerAllowedBlock = 32;
const int maxScans = 1000;

struct ScanBudget {
    jpeg_progress_mgr library;
    int lastScan;
    uint64_t blocksLeft;
};

// Called by the library between pieces of work: charges each new scan's
// blocks when it starts.
void chargeScans(j_common_ptr common)
{
    const j_decompress_ptr cinfo = reinterpret_cast<j_decompress_ptr>(common);
    ScanBudget* budget = reinterpret_cast<ScanBudget*>(cinfo->progress);
    if (cinfo->input_scan_number == budget->lastScan)
        return;
    budget->lastScan = cinfo->input_scan_number;
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo->comps_in_scan; ++i)
        blocks += uint64_t(cinfo->cur_comp_info[i]->width_in_blocks) * cinfo->cur_comp_info[i]->height_in_blocks;
    if (cinfo->input_scan_number > maxScans || blocks > budget->blocksLeft) {
        refuseFile(kind, *errorsOf(common).file, "more scans than its data can code");
        refuseReported(*cinfo);
    }
    budget->blocksLeft -= blocks;
}

uint64_t roundUp(uint64_t value, uint64_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// Rows handed to the library per call, so that it can write several of its
// output rows at once.
const int rowsPerCall = 16;

// a x b / 255, rounded.
inline unsigned char scaledProduct(unsigned a, unsigned b)
{
    const unsigned product = a * b + 128;
    return static_cast<unsigned char>((product + (product >> 8)) >> 8);
}

// The library's CMYK samples as R, G, B. Adobe's files (the library has seen
// their marker) store each ink inverted, 255 meaning none, so that a sample
// is already the share of light the ink lets through; other files store the
// ink itself.
void cmykToRgb(const unsigned char* cmyk, int count, bool inverted, unsigned char* rgb)
{
    const unsigned flip = inverted ? 0 : 255;
    for (int i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
        const unsigned black = cmyk[3] ^ flip;
        for (int c = 0; c < 3; ++c)
            rgb[c] = scaledProduct(cmyk[c] ^ flip, black);
    }
}

} // namespace

Texture* JpegLoader::load(FileData* file)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    MemorySource source;
    ScanBudget progress;
    Texture* volatile image = nullptr;

    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = jumpToRecovery;
    errors.library.output_message = reportWarning;
    errors.file = file;
    errors.reported = false;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    // The library's own buffers (a progressive file's coefficients for the
    // whole picture) are held to the decode limit as well: past it the
    // library asks for a temporary file, which this build refuses.
    cinfo.mem->max_memory_to_use = static_cast<long>(std::min<uint64_t>(getDecodeLimit(), LONG_MAX));

    source.library.next_input_byte = file->getCurPtr();
    source.library.bytes_in_buffer = static_cast<size_t>(file->getLength() - file->seekCur(0));
    source.library.init_source = initSource;
    source.library.fill_input_buffer = fillInput;
    source.library.skip_input_data = skipInput;
    source.library.resync_to_restart = jpeg_resync_to_restart;
    source.library.term_source = termSource;
    source.ranOut = false;
    cinfo.src = &source.library;
    progress.library.progress_monitor = chargeScans;
    progress.lastScan = 0;
    progress.blocksLeft = 0;
    cinfo.progress = &progress.library;

    jpeg_read_header(&cinfo, TRUE);
    // A file that ends before its first scan holds no picture at all.
    if (source.ranOut) {
        refuseFile(kind, *file, "the file ends before its first scan");
        refuseReported(cinfo);
    }
    // The library turns grey-scale into three equal channels itself, so
    // every other file decodes straight into the image's rows. Four-channel
    // files (YCCK the library turns into CMYK) come out as CMYK, one row at
    // a time, and are converted here.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    // Blocks as the library stores them, each component's rounded up to
    // whole sampling units.
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        blocks += roundUp(component.width_in_blocks, component.h_samp_factor)
                * roundUp(component.height_in_blocks, component.v_samp_factor);
    }
    const uint64_t allowedBlocks = std::max(alwaysAllowedBlocks, source.library.bytes_in_buffer * blocksPerByte);
    if (blocks > allowedBlocks) {
        refuseFile(kind, *file, "%llu blocks of %u x %u pixels, more than its %zu bytes can code",
                   static_cast<unsigned long long>(blocks), cinfo.output_width, cinfo.output_height,
                   source.library.bytes_in_buffer);
        refuseReported(cinfo);
    }
    progress.blocksLeft = allowedBlocks * passesPerAllowedBlock;
    // A file of several scans has the library hold every block's
    // coefficients besides the image.
    const bool severalScans = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    const uint64_t held = uint64_t(cinfo.output_width) * cinfo.output_height * 3
                        + (severalScans ? blocks * sizeof(JBLOCK) : 0);
    if (!withinDecodeLimit(held, file->getRequestedName().c_str()))
        refuseReported(cinfo);
    image = new Texture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                        3);
    if (!image->getData())
        ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
    jpeg_start_decompress(&cinfo);
    // From the image pool, which the library releases itself, also when an
    // error jumps back.
    JSAMPROW cmykRow = nullptr;
    if (cmyk)
        cmykRow = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                             cinfo.output_width * 4, 1)[0];

    // Scan line n is the picture's row n from the top; the image's row 0 is
    // the bottom. Past the end of a truncated file the library still gives
    // every row, as it fills them.
    const int height = image->getHeight();
    const size_t bytesPerLine = static_cast<size_t>(image->getBytesPerLine());
    unsigned char* const data = image->getData();
    JSAMPROW rows[rowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const int first = static_cast<int>(cinfo.output_scanline);
        unsigned char* const row = data + static_cast<size_t>(height - 1 - first) * bytesPerLine;
        if (cmyk) {
            rows[0] = cmykRow;
            jpeg_read_scanlines(&cinfo, rows, 1);
            cmykToRgb(cmykRow, image->getWidth(), cinfo.saw_Adobe_marker, row);
            continue;
        }
        const int count = std::min(rowsPerCall, height - first);
        for (int i = 0; i < count; ++i)
            rows[i] = row - static_cast<size_t>(i) * bytesPerLine;
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    // Finishing reads on to the end-of-image marker, which fillInput supplies
    // when the file lacks it.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}
