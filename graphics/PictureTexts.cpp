/*
 * Looks a resource path up among three known pictures and joins that picture's word tables into
 * one newline-separated string, any other path giving an empty one.
 */
#include "graphics/PictureTexts.h"

#include <QStringList>
#include <initializer_list>
#include <span>

namespace picture_text {
namespace {

void Append(QStringList& lines, std::span<const std::string_view> texts) {
    // An empty text still adds an entry, so the join leaves a blank line there.
    for (std::string_view text : texts) lines << QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QStringList Lines(std::initializer_list<std::span<const std::string_view>> blocks) {
    QStringList lines;
    for (const auto& block : blocks) Append(lines, block);
    return lines;
}

}  // namespace

QString TextOfPicture(std::string_view resource) {
    if (resource == ":/assets/main_menu.jpg") {
        // The words on the spheres are left out of this text.
        const std::string_view words[] = {kMainMenuTitle, kMainMenuSubtitle, kMainMenuCredit};
        return Lines({words}).join(u'\n');
    }
    if (resource == ":/assets/scenario.jpg") {
        // A single text is wrapped in an array so that it passes as a span like the tables.
        const std::string_view call[] = {kScenarioCall};
        return Lines({kScenarioScene, kScenarioDuty, call}).join(u'\n');
    }
    if (resource == ":/assets/controls.jpg") {
        // The left page from the top, then the right page.
        return Lines({kControlsAdvice, kControlsTwistWarning, kControlsMenuWarning, kControlsLeftEntries,
                      kControlsRightEntries})
            .join(u'\n');
    }
    return {};
}

}  // namespace picture_text
