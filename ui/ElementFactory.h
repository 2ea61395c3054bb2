#pragma once
// Makes the element of a description's kind. The model knows the kinds only
// by their tag: the layer that implements them registers a maker for each
// before the first window is built.

#include <memory>

#include "ui/FormDescription.h"
#include "ui/TControl.h"

using ElementMaker = std::unique_ptr<TControl> (*)(const ElementDesc& desc, TWinControl* parent);

// Sets the maker of `kind`; a later registration replaces an earlier one.
void RegisterElementKind(ElementKind kind, ElementMaker maker);

// Raises when no maker is registered for the description's kind.
std::unique_ptr<TControl> CreateElement(const ElementDesc& desc, TWinControl* parent);
