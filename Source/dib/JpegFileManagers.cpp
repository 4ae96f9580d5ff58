// The libjpeg file managers. The destination writes whole buffers as they fill and the rest at
// the end; the source refills from the file and, at the end of the data, hands the decoder a fake
// end-of-image marker so that a short or empty stream ends instead of stalling.
#include "Source/dib/JpegFileManagers.h"

#include "lib/Logger.h"
#include "platform/File.h"

#include <jerror.h>

namespace
{

struct JpegFileDest
{
    jpeg_destination_mgr pub; // first: the library's dest pointer is this record's address
    platform::File* file;
    JOCTET* buffer;
};

struct JpegFileSource
{
    jpeg_source_mgr pub; // first: the library's src pointer is this record's address
    platform::File* file;
    JOCTET* buffer;
    boolean startOfFile;
    boolean atEnd; // the last refill found no data and left the fake marker
};

// Destination

void initDestination(j_compress_ptr cinfo)
{
    JpegFileDest* dest = reinterpret_cast<JpegFileDest*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegFileBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegFileBufferSize;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegFileDest* dest = reinterpret_cast<JpegFileDest*>(cinfo->dest);
    // The library calls this with the whole buffer full, whatever free_in_buffer says.
    if (!dest->file || !dest->file->write(dest->buffer, kJpegFileBufferSize))
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Error writing to file in JPG empty_output_buffer");
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegFileBufferSize;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    JpegFileDest* dest = reinterpret_cast<JpegFileDest*>(cinfo->dest);
    size_t count = kJpegFileBufferSize - dest->pub.free_in_buffer;
    if (count > 0 && (!dest->file || !dest->file->write(dest->buffer, count)))
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Error writing to file in JPG term_destination");
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// Source

void initSource(j_decompress_ptr cinfo)
{
    JpegFileSource* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    src->startOfFile = TRUE;
    src->atEnd = FALSE;
}

boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    JpegFileSource* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    size_t count = src->file ? src->file->read(src->buffer, kJpegFileBufferSize) : 0;
    if (!src->file || src->file->readFailed())
    {
        // Whatever came before the failure is not the image: the load fails.
        if (theLogger) theLogger->log(LOG_ERROR, "Read error while loading jpeg");
        ERREXIT(cinfo, JERR_FILE_READ); // does not come back with our error manager
    }
    if (count == 0)
    {
        if (src->startOfFile && theLogger) theLogger->log(LOG_ERROR, "Empty input file while loading jpeg");
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
        src->atEnd = TRUE;
    }
    else
        src->atEnd = FALSE;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    JpegFileSource* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    if (count <= 0) return;
    size_t n = static_cast<size_t>(count);
    while (n > src->pub.bytes_in_buffer)
    {
        n -= src->pub.bytes_in_buffer;
        fillInputBuffer(cinfo);
        // Past the end of the data there is nothing to skip but the fake marker, which the
        // decoder must still see: stop here rather than refill once per two bytes of a huge
        // count.
        if (src->atEnd) return;
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

} // namespace

void JpegSetFileDest(j_compress_ptr cinfo, platform::File* file)
{
    // Another kind of manager left in the compressor is not ours to reuse.
    if (!cinfo->dest || cinfo->dest->init_destination != initDestination)
    {
        cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegFileDest)));
    }
    JpegFileDest* dest = reinterpret_cast<JpegFileDest*>(cinfo->dest);
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyOutputBuffer;
    dest->pub.term_destination = termDestination;
    dest->file = file;
    dest->buffer = nullptr;
}

void JpegSetFileSource(j_decompress_ptr cinfo, platform::File* file)
{
    if (!cinfo->src || cinfo->src->init_source != initSource)
    {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegFileSource)));
        JpegFileSource* fresh = reinterpret_cast<JpegFileSource*>(cinfo->src);
        fresh->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegFileBufferSize));
    }
    JpegFileSource* src = reinterpret_cast<JpegFileSource*>(cinfo->src);
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInputBuffer;
    src->pub.skip_input_data = skipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->file = file;
    src->startOfFile = FALSE;
    src->atEnd = FALSE;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}
