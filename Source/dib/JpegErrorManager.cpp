// The libjpeg error manager: fatal errors are logged and jump back to the caller, messages are
// logged as warnings.
#include "Source/dib/JpegErrorManager.h"

#include "lib/Logger.h"

namespace
{

void jpegErrorExit(j_common_ptr cinfo)
{
    JpegErrorManager* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    if (theLogger) theLogger->log(LOG_ERROR, "JPEG error: %s", manager->message);
    std::longjmp(manager->jump, 1);
}

void jpegOutputMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    if (theLogger) theLogger->log(LOG_WARNING, "JPEG warning: %s", text);
}

} // namespace

jpeg_error_mgr* JpegInitErrorManager(JpegErrorManager* manager)
{
    jpeg_std_error(&manager->pub);
    manager->pub.error_exit = jpegErrorExit;
    manager->pub.output_message = jpegOutputMessage;
    manager->message[0] = '\0';
    return &manager->pub;
}
