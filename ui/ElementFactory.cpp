/*
 * Keeps a table of maker functions indexed by element kind, which CreateElement consults for each
 * description; an empty slot raises an exception.
 */
#include "ui/ElementFactory.h"

#include <array>
#include <string>

#include "graphics/Exception.h"

namespace {

// TPanel has to stay the last enumerator, or later kinds would fall outside the table.
constexpr std::size_t kKindCount = std::size_t(ElementKind::TPanel) + 1;

std::array<ElementMaker, kKindCount>& Makers() {
    static std::array<ElementMaker, kKindCount> makers{};
    return makers;
}

}  // namespace

void RegisterElementKind(ElementKind kind, ElementMaker maker) { Makers().at(std::size_t(kind)) = maker; }

std::unique_ptr<TControl> CreateElement(const ElementDesc& desc, TWinControl* parent) {
    const std::size_t index = std::size_t(desc.Kind);
    if (index < kKindCount && Makers()[index]) return Makers()[index](desc, parent);
    throw Exception("Element " + std::string(desc.Name) + " is of a kind this build cannot create");
}
