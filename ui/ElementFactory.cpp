#include "ui/ElementFactory.h"

#include <string>

#include "ui/Exception.h"
#include "ui/TImage.h"
#include "ui/TLabel.h"
#include "ui/TMemo.h"
#include "ui/TPanel.h"
#include "ui/TSpeedButton.h"
#include "ui/TWinControl.h"

std::unique_ptr<TControl> CreateElement(const ElementDesc& desc, TWinControl* parent) {
    switch (desc.Kind) {
        case ElementKind::TImage:
            return std::make_unique<TImage>(desc, parent);
        case ElementKind::TSpeedButton:
            return std::make_unique<TSpeedButton>(desc, parent);
        case ElementKind::TLabel:
            return std::make_unique<TLabel>(desc, parent);
        case ElementKind::TMemo:
            return std::make_unique<TMemo>(desc, parent);
        case ElementKind::TPanel:
            return std::make_unique<TPanel>(desc, parent);
    }
    throw Exception("Element " + std::string(desc.Name) + " is of a kind this build cannot create");
}
