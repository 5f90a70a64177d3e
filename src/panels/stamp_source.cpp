#include <memory>

#include "app/vardelle.h"
#include "panels/sample_seal.h"

namespace vardelle {

// Every start begins with the sample seal the program draws; from here on stamp_image always
// holds an image.
void Vardelle::load_default_stamp() {
  stamp_image.store(std::make_shared<const Raster>(draw_sample_seal()));
}

}  // namespace vardelle
