#include <memory>

#include "app/ui/vardelle.h"
#include "panels/sample_seal.h"

namespace vardelle {

// Every start begins with the sample seal the program draws; from here on the seal is always
// set.
void Vardelle::load_default_stamp() {
  inputs->set_seal(std::make_shared<const Raster>(draw_sample_seal()));
}

}  // namespace vardelle
