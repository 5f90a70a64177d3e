#pragma once

#include <QString>

#include "output/output_folder.h"

namespace vardelle {

// The error box's whole text for an output folder that cannot take a run.
QString output_dir_box_text(const OutputDirError& error);

}  // namespace vardelle
