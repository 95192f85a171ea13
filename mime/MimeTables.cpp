/*
 * Holds the seven top-level media type names and the extension-to-subtype rows declared in the
 * header.
 */
#include "mime/MimeTables.h"

const char* const MediaTypeTable[MEDIA_OTHER] = {
    "text", "image", "audio", "video", "application", "multipart", "message",
};

// Several extensions share one subtype (jpg and jpeg both give image/jpeg). Rows are matched in
// order, and the MEDIA_OTHER row with null texts must stay last.
const ExtensionType ExtensionTypeTable[] = {
    {MEDIA_APPLICATION, "xml", "xml"},
    {MEDIA_APPLICATION, "msword", "doc"},
    {MEDIA_APPLICATION, "rtf", "rtf"},
    {MEDIA_APPLICATION, "vnd.ms-excel", "xls"},
    {MEDIA_APPLICATION, "vnd.ms-powerpoint", "ppt"},
    {MEDIA_APPLICATION, "pdf", "pdf"},
    {MEDIA_APPLICATION, "zip", "zip"},
    {MEDIA_IMAGE, "jpeg", "jpeg"},
    {MEDIA_IMAGE, "jpeg", "jpg"},
    {MEDIA_IMAGE, "gif", "gif"},
    {MEDIA_IMAGE, "tiff", "tif"},
    {MEDIA_IMAGE, "tiff", "tiff"},
    {MEDIA_AUDIO, "basic", "wav"},
    {MEDIA_AUDIO, "basic", "mp3"},
    {MEDIA_VIDEO, "mpeg", "mpg"},
    {MEDIA_VIDEO, "mpeg", "mpeg"},
    {MEDIA_OTHER, nullptr, nullptr},
};
