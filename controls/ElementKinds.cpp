/*
 * Ties each of five element kinds to one template instantiation that builds the matching control
 * and hands it back as an owned TControl.
 */
#include "controls/ElementKinds.h"

#include <memory>

#include "controls/TImage.h"
#include "controls/TLabel.h"
#include "controls/TMemo.h"
#include "controls/TPanel.h"
#include "controls/TSpeedButton.h"
#include "ui/ElementFactory.h"

namespace {

// Kind needs a constructor taking (desc, parent); returning the base pointer gives all
// instantiations one signature.
template <class Kind>
std::unique_ptr<TControl> Make(const ElementDesc& desc, TWinControl* parent) {
    return std::make_unique<Kind>(desc, parent);
}

}  // namespace

void RegisterElementKinds() {
    RegisterElementKind(ElementKind::TImage, &Make<TImage>);
    RegisterElementKind(ElementKind::TSpeedButton, &Make<TSpeedButton>);
    RegisterElementKind(ElementKind::TLabel, &Make<TLabel>);
    RegisterElementKind(ElementKind::TMemo, &Make<TMemo>);
    RegisterElementKind(ElementKind::TPanel, &Make<TPanel>);
}
