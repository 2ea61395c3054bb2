#pragma once
// Makes the element of a description's kind, with its nested elements.

#include <memory>

#include "ui/FormDescription.h"
#include "ui/TControl.h"

std::unique_ptr<TControl> CreateElement(const ElementDesc& desc, TWinControl* parent);
