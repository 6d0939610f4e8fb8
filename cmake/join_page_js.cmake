# Joins the page's script from its parts (web/page/*.js, in the order given)
# into one function scope, the form emscripten's --extern-post-js appends to
# the loader. The loader also runs under Node.js, where the page does nothing.
#   cmake -DOUTPUT=page.js -DPARTS="a.js|b.js|..." -P join_page_js.cmake
string(REPLACE "|" ";" parts "${PARTS}")
set(text "// The page's front end, joined from web/page/ by cmake/join_page_js.cmake.\n")
string(APPEND text "(function () {\n'use strict';\n")
string(APPEND text "if (typeof window === 'undefined' || typeof document === 'undefined') return;\n")
foreach(part IN LISTS parts)
  file(READ ${part} body)
  get_filename_component(name ${part} NAME)
  string(APPEND text "\n// ---- ${name} ----\n${body}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUTPUT} "${text}")
