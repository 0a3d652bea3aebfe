/*
 * The boundary between SleeveFind and its site plug-ins. Plain C: a plug-in
 * is a shared library that exports the fifteen functions below under these
 * exact names (extern "C", default visibility). Only plain values cross:
 * 16-bit NUL-terminated strings (UTF-16 code units), 32-bit unsigned masks
 * and indices, one-byte booleans, pointers and function pointers. Nothing is
 * thrown and no allocator is shared.
 *
 * Strings a plug-in returns stay the plug-in's: the information strings live
 * as long as the library is loaded; hit names and preview paths live until
 * the plug-in's next Find_First or its On_ShutDown (the host copies them at
 * once). Strings the host passes in are valid only during the call. Strings
 * the host's fetch function returns, including the response-header entries
 * it writes back, are the host's and freed only when the host exits; the
 * plug-in never frees them.
 */
#ifndef SLEEVEFIND_PLUGIN_API_H
#define SLEEVEFIND_PLUGIN_API_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t SfBool;          /* 0 false, 1 true */
typedef uint32_t SfCategoryMask; /* 1 Audio ... 2048 XBox */
typedef uint32_t SfPartMask;     /* 1 Front ... 128 Inlay */

/* Category bits. */
#define SF_CATEGORY_AUDIO 1u
#define SF_CATEGORY_CDI 2u
#define SF_CATEGORY_DREAMCAST 4u
#define SF_CATEGORY_DVD 8u
#define SF_CATEGORY_GAMECUBE 16u
#define SF_CATEGORY_GAMEBOY 32u
#define SF_CATEGORY_PC 64u
#define SF_CATEGORY_PSX 128u
#define SF_CATEGORY_PSX2 256u
#define SF_CATEGORY_VCD 512u
#define SF_CATEGORY_VHS 1024u
#define SF_CATEGORY_XBOX 2048u
#define SF_CATEGORY_COUNT 12

/* Part bits. Inside is 64 and Inlay 128. */
#define SF_PART_FRONT 1u
#define SF_PART_BACK 2u
#define SF_PART_CD1 4u
#define SF_PART_CD2 8u
#define SF_PART_CD3 16u
#define SF_PART_CD4 32u
#define SF_PART_INSIDE 64u
#define SF_PART_INLAY 128u
#define SF_PART_COUNT 8

/* ---- Host functions, handed to On_StartUp --------------------------------- */

/* Progress of one transfer: bytes done and the total, 0 when unknown.
 * Called on the thread that called the fetch. */
typedef void (*TransferProgress)(uint32_t done, uint32_t total);

/* The host's fetch. Callable from any worker thread; blocks until the
 * transfer ends.
 *  address         absolute http:// or ftp:// address
 *  postBody        non-empty: POST with this form-encoded body; else GET
 *  requestHeaders  requestHeaderCount entries "Name: value", or null
 *  onProgress      called as the body arrives, or null
 *  savePath        non-empty: the body goes to this file, which is replaced
 *                  only by a complete body
 *  responseHeaders on entry the names wanted; each entry is replaced by a
 *                  host-owned "Name: value", or null when absent. The name
 *                  ":status" (no real header has a colon in its name) is
 *                  answered with the HTTP status code, ":status: 307". An
 *                  error answer (400 and up) fills the entries too, though
 *                  its body is not given; when no answer came at all, the
 *                  entries are left as they were.
 * Result, never null, host-owned: the body as text, or with a save path "1"
 * when the file was written; empty when nothing could be fetched. */
typedef const char16_t* (*FetchCallback)(const char16_t* address, const char16_t* postBody,
                                         const char16_t* const* requestHeaders, int32_t requestHeaderCount,
                                         TransferProgress onProgress, const char16_t* savePath,
                                         const char16_t** responseHeaders, int32_t responseHeaderCount);

/* Reports progress on the calling worker's row of the progress window.
 * text null: row text unchanged (so is an empty text); total <= 0: idle bar.
 * Callable from any worker thread; reports from other threads go nowhere.
 * Result: 1 when the calling worker is asked to stop, else 0. A plug-in that
 * waits on threads of its own polls it to stop in time; older plug-ins
 * ignore it. */
typedef int32_t (*ProgressCallback)(const char16_t* text, double done, double total);

/* ---- The fifteen exports ------------------------------------------------- */

/* Information: GUI thread and workers; constant strings owned by the plug-in. */
typedef const char16_t* (*Get_Author_Fn)(void);
typedef const char16_t* (*Get_Name_Fn)(void);
typedef const char16_t* (*Get_Info_Fn)(void);
typedef const char16_t* (*Get_URL_Fn)(void);
typedef const char16_t* (*Get_PluginVersion_Fn)(void); /* dotted numbers */
typedef const char16_t* (*Get_BuildDate_Fn)(void);     /* year-month-day */
typedef const char16_t* (*Get_ShortSite_Fn)(void);     /* the results' "Site" */

/* GUI thread: the categories the plug-in can search. */
typedef SfCategoryMask (*Searches_Allowed_Fn)(void);

/* Search worker thread. Discards the previous hits, searches for title in one
 * category and returns the first hit. *outName stays the plug-in's until its
 * next Find_First. False without hits or on bad arguments. */
typedef SfBool (*Find_First_Fn)(const char16_t* title, SfCategoryMask category, const char16_t** outName,
                                SfPartMask* outParts);
/* Search worker thread: the next hit of the last search; false at the end. */
typedef SfBool (*Find_Next_Fn)(const char16_t** outName, SfPartMask* outParts);

/* Download worker thread. Saves one part of hit index (0-based, valid until the
 * next Find_First) to destinationPath; true exactly when the file was written. */
typedef SfBool (*Download_Fn)(uint32_t index, SfPartMask part, const char16_t* name,
                              const char16_t* destinationPath);

/* GUI thread: true when the site has small preview images. */
typedef SfBool (*Can_Show_Preview_Fn)(void);

/* Preview worker thread. Path of a local image of that part, owned by the
 * plug-in; empty when the fetch failed; null on bad arguments. */
typedef const char16_t* (*Download_Preview_Fn)(uint32_t index, SfPartMask part, const char16_t* name);

/* GUI thread, once per load: keep the host functions. Result ignored. */
typedef int32_t (*On_StartUp_Fn)(FetchCallback fetch, ProgressCallback progress);
/* GUI thread, at exit: release everything. Result ignored. */
typedef int32_t (*On_ShutDown_Fn)(void);

/* ---- Optional exports ------------------------------------------------------ */
/* The host looks these up by name and uses them when present; a plug-in that
 * lacks them loads and works as one with only the fifteen. */

/* What the plug-in knows of the picture behind one part (one bit) of hit index
 * (0-based) of its last search. Export name "Get_Hit_Size".
 *  fetch 0  answer from what the search brought, without a request: called on
 *           the search worker between Find_Next calls;
 *        1  the plug-in may learn it with a small request through the host's
 *           fetch (e.g. a ranged GET of the picture's first bytes); called on
 *           a worker of its own after the hits are listed, never at the same
 *           time as another call of the plug-in; the fetch stops when that
 *           worker is asked to stop.
 *  outWidth, outHeight  the size in pixels, or 0 and 0 when not known;
 *  outLongSide          when only a bound is known: the long side is at most
 *                       this many pixels (0 when not known or when the size is);
 *  outType              the file type as a lower-case extension ("jpg", "png",
 *                       "gif", "webp"), empty when not known; owned by the
 *                       plug-in, valid until its next Find_First.
 * Every out pointer must be non-null. Result 1 when anything is known, else 0
 * with 0, 0, 0 and "" written; 0 and nothing written on bad arguments. */
typedef SfBool (*Get_Hit_Size_Fn)(uint32_t index, SfPartMask part, SfBool fetch, uint32_t* outWidth,
                                  uint32_t* outHeight, uint32_t* outLongSide, const char16_t** outType);

/* The host's record of one loaded plug-in, in this field order: the fifteen,
 * then the optional exports (null when the plug-in lacks them). */
typedef struct PluginFunctions {
    Get_Author_Fn Get_Author;
    Get_Name_Fn Get_Name;
    Get_Info_Fn Get_Info;
    Get_URL_Fn Get_URL;
    Get_PluginVersion_Fn Get_PluginVersion;
    Get_BuildDate_Fn Get_BuildDate;
    Get_ShortSite_Fn Get_ShortSite;
    Searches_Allowed_Fn Searches_Allowed;
    Find_First_Fn Find_First;
    Find_Next_Fn Find_Next;
    Download_Fn Download;
    Can_Show_Preview_Fn Can_Show_Preview;
    Download_Preview_Fn Download_Preview;
    On_StartUp_Fn On_StartUp;
    On_ShutDown_Fn On_ShutDown;
    Get_Hit_Size_Fn Get_Hit_Size;
} PluginFunctions;

/* The names of the fifteen in the field order above, for the loader. */
#define SF_PLUGIN_EXPORT_NAMES                                                              \
    "Get_Author", "Get_Name", "Get_Info", "Get_URL", "Get_PluginVersion", "Get_BuildDate", \
        "Get_ShortSite", "Searches_Allowed", "Find_First", "Find_Next", "Download",         \
        "Can_Show_Preview", "Download_Preview", "On_StartUp", "On_ShutDown"

/* The optional exports' names. */
#define SF_PLUGIN_OPTIONAL_EXPORT_NAMES "Get_Hit_Size"

#ifdef __cplusplus
}
#endif

#endif
