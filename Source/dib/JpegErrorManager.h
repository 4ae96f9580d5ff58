// An error manager for libjpeg that never ends the process: the library's fatal errors jump back
// to the caller's setjmp, and its warnings go to the log. libjpeg is C, so no C++ exception may
// pass through it; a jump is the only way out of it on a fatal error.
//
//     JpegErrorManager err;
//     jpeg_decompress_struct cinfo;
//     cinfo.err = JpegInitErrorManager(&err);
//     if (setjmp(err.jump)) { jpeg_destroy_decompress(&cinfo); return FALSE; }
//     jpeg_create_decompress(&cinfo);
//
// The setjmp must be in a frame that stays alive for every library call it guards, and locals
// changed after it and read after the jump must be volatile. Objects with destructors must not
// live in the frames the jump skips.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct JpegErrorManager
{
    jpeg_error_mgr pub; // first: the library's error pointer is this record's address
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX]; // the fatal error's text after the jump, else empty
};

// Fills the library's standard manager, replaces its exit and message output, and clears the
// message. Returns the pointer to store in the compressor's or decompressor's err field.
jpeg_error_mgr* JpegInitErrorManager(JpegErrorManager* manager);
