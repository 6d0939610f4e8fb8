/*
 * Gives a page a C interface to a viewer: calls with a Page, which must not be null, use its
 * session, the others shared scene data.
 */
#pragma once
// The page's entry points for a viewer's controls (web_viewer.cpp).
#include "web/web_page.h"

extern "C" {
void q2_seek(Page* page, double scene_time);
void q2_seek_begin(Page* page, double scene_time);
int q2_seeking(Page* page);
double q2_seek_step(Page* page, int passes);
double q2_latest_number(Page* page);
double q2_latest_first_frame(Page* page);
double q2_latest_scene_time(Page* page);
int q2_song_patterns(Page* page);
double q2_seconds_per_pattern(Page* page);
int q2_debug_mode(Page* page);
int q2_scene_mark_count();
double q2_scene_mark_start(int i);
double q2_scene_mark_end(int i);
int q2_scene_mark_kind(int i);
// The string stays owned by the module; the caller must not free it.
const char* q2_scene_mark_name(int i);
int q2_scene_at(double scene_time);
}
