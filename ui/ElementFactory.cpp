#include "ui/ElementFactory.h"

#include <string>

#include "ui/Exception.h"
#include "ui/TImage.h"
#include "ui/TWinControl.h"

std::unique_ptr<TControl> CreateElement(const ElementDesc& desc, TWinControl* parent) {
    switch (desc.Kind) {
    case ElementKind::TImage: return std::make_unique<TImage>(desc, parent);
    default: break;
    }
    throw Exception("Element " + std::string(desc.Name) + " is of a kind this build cannot create");
}
