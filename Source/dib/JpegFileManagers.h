// libjpeg source and destination managers over the program's file objects, so images are read
// from and written to a disk file or a memory file alike. Both buffer 4096 bytes.
//
// The source reads ahead from wherever the file stands, so after decoding an image embedded in a
// larger file the file position is somewhere past the image: seek before each image.
// Failures (a write that fails, a file that cannot be read) are logged and raised through the
// library's error exit, so install an error manager that jumps back (JpegErrorManager.h).
#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace platform
{
class File;
}

constexpr size_t kJpegFileBufferSize = 4096;

// Installs the destination manager (made once per compressor, in its permanent pool).
void JpegSetFileDest(j_compress_ptr cinfo, platform::File* file);
// Installs the source manager and its buffer (made once per decompressor, in its permanent pool).
void JpegSetFileSource(j_decompress_ptr cinfo, platform::File* file);
