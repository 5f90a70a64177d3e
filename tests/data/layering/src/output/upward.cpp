// A fixture for the layering check: the engine reaching into the window.
#include <QWidget>

#include "app/ui/vardelle.h"
#include "rules/raster.h"
