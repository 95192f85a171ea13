#pragma once

// Top-level media types and the Content-Type that a file extension maps to.

/// Index of a top-level media type in MediaTypeTable; MEDIA_OTHER for anything else.
enum : int
{
    MEDIA_TEXT = 0,
    MEDIA_IMAGE = 1,
    MEDIA_AUDIO = 2,
    MEDIA_VIDEO = 3,
    MEDIA_APPLICATION = 4,
    MEDIA_MULTIPART = 5,
    MEDIA_MESSAGE = 6,
    MEDIA_OTHER = 7,
};

/// The seven top-level media type names, indexed by MEDIA_TEXT..MEDIA_MESSAGE.
extern const char* const MediaTypeTable[MEDIA_OTHER];

struct ExtensionType
{
    int nMediaType;        // index into MediaTypeTable; MEDIA_OTHER ends the table
    const char* szSubType; // e.g. "pdf"
    const char* szExtension;
};

/// Extension rows in match order (the first match wins), ended by a row whose
/// nMediaType is MEDIA_OTHER and whose texts are null.
extern const ExtensionType ExtensionTypeTable[];
