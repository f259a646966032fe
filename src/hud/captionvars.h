// The caption console variables, shared by the caption display and the
// caption requests.
#pragma once
#include "lattice/convar.h"

extern ConVar closecaption;                // master switch
extern ConVar cc_linger_time;              // seconds added to every caption
extern ConVar cc_predisplay_time;          // seconds before an item shows
extern ConVar cc_captiontrace;             // missing captions: 0 silent, 1 console, 2 shown
extern ConVar cc_subtitles;                // drop sound-effect captions
extern ConVar english;                     // the interface language is English
extern ConVar cc_minvisibleitems;          // items never pushed out of the box
extern ConVar cc_sentencecaptionnorepeat;  // seconds between showings of a sentence
extern ConVar cc_lang;                     // caption language; empty: the interface's
extern ConCommand cc_emit;
extern ConCommand cc_random;
extern ConCommand cc_flush;

// Whether a caption language name is safe to build file names from: 1 to
// kMaxCaptionLanguageChars letters, digits and '_'.
constexpr int32_t kMaxCaptionLanguageChars = 63;
bool Caption_IsValidLanguage(const char* language);
