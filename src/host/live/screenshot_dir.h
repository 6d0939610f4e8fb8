#pragma once
// Where F12 saves the picture and under which name.
#include <string>

namespace host {

// The folder that `xdg-user-dir PICTURES` names, when it names one other
// than the home folder (its answer for a folder not set up) and it exists;
// empty otherwise.
std::string PicturesFolder();

// --screenshot-dir when given, else pictures_folder (empty: the working
// directory).
std::string ScreenshotFolder(const std::string& option, const std::string& pictures_folder);

// The first quellorbinade-NNNN.png in folder (empty: the working directory)
// that does not exist yet, NNNN from 0001; empty when all 9999 are taken.
std::string NextScreenshotPath(const std::string& folder);

}  // namespace host
