#pragma once
// One run as the page holds it: its session, its canvas picture, and the
// strings and picture its entry points last handed out.
#include <string>

#include "web/web_session.h"

struct Page {
  web::WebSession session;
  web::CanvasPicture canvas;
  std::string error;
  std::string console;
  const web::ShownFrame* shown = nullptr;
};
