// The windows as the accessibility bus reads them: each window's children in painting order with their
// roles, names and boxes, the texts the pictures show, and a press that is a click.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QEventLoop>
#include <QTimer>

#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit4.h"
#include "forms/Unit5.h"
#include "ui/Accessible.h"

namespace {

struct AccessibleChild {
    QAccessible::Role role;
    QString name;
    QRect box;  // in the window's client area
};

// The window's children, each with its box counted from the window's own.
std::vector<AccessibleChild> ChildrenOf(TForm& form) {
    InstallAccessibility();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    std::vector<AccessibleChild> rows;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        EXPECT_EQ(child->parent(), window);
        EXPECT_EQ(window->indexOfChild(child), i);
        rows.push_back({child->role(), child->text(QAccessible::Name),
                        child->rect().translated(-window->rect().topLeft())});
    }
    return rows;
}

void ExpectRows(const std::vector<AccessibleChild>& actual, const std::vector<AccessibleChild>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].role, expected[i].role) << expected[i].name.toStdString();
        EXPECT_EQ(actual[i].name, expected[i].name);
        EXPECT_EQ(actual[i].box, expected[i].box) << expected[i].name.toStdString();
    }
}

// Runs what the event loop has queued so far.
void RunQueued() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

QAccessibleInterface* ChildNamed(TForm& form, const QString& name) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    for (int i = 0; i < window->childCount(); ++i)
        if (window->child(i)->text(QAccessible::Name) == name) return window->child(i);
    return nullptr;
}

TEST(Accessibility, EachWindowsElementsInPaintingOrderWithTheirRolesNamesAndBoxes) {
    TForm1 main;
    ExpectRows(ChildrenOf(main), {
                                     {QAccessible::Graphic, "", {0, 0, 1024, 753}},
                                     {QAccessible::Button, "Intro", {408, 192, 105, 105}},
                                     {QAccessible::Button, "Quit", {760, 432, 113, 105}},
                                     {QAccessible::Button, "Controls", {616, 216, 169, 145}},
                                     {QAccessible::Button, "Fly", {448, 392, 193, 169}},
                                 });
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&main)->role(), QAccessible::Window);

    TForm5 jetpack;
    jetpack.EnsureLoaded();  // the labels fit their captions
    const std::vector<AccessibleChild> rows = ChildrenOf(jetpack);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].role, QAccessible::Graphic);
    EXPECT_EQ(rows[0].name, "Jetpack helmet diagram");
    EXPECT_EQ(rows[1].role, QAccessible::StaticText);
    EXPECT_EQ(rows[1].name, "Altitude");
    EXPECT_EQ(rows[1].box, jetpack.Label1->BoundsRect());
    EXPECT_EQ(rows[2].name, "Power");  // the caption's trailing blank is not read out
    EXPECT_EQ(rows[2].box, jetpack.Label2->BoundsRect());
    EXPECT_EQ(rows[3].role, QAccessible::Button);
    EXPECT_EQ(rows[3].name, "Print");
}

TEST(Accessibility, TheBriefingAndTheMainMenuGiveTheirWordsInReadingOrder) {
    TForm2 scenario;
    ChildrenOf(scenario);
    QAccessibleInterface* briefing = ChildNamed(scenario, "Scenario briefing");
    ASSERT_NE(briefing, nullptr);
    ASSERT_NE(briefing->textInterface(), nullptr);
    const QStringList lines =
        briefing->textInterface()->text(0, briefing->textInterface()->characterCount()).split(u'\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith("All life on our planet"));
    EXPECT_TRUE(lines[4].startsWith("You are an officer sworn to your city."));
    EXPECT_EQ(lines[6], "Now go and fight!");
    EXPECT_EQ(briefing->text(QAccessible::Description), lines.join(u'\n'));

    TForm1 main;
    ChildrenOf(main);
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&main)->child(0);
    EXPECT_EQ(picture->text(QAccessible::Description),
              "KOVRA\nARDEN AND ZEXIS: THE TWIN CITIES WAR\nA FLIGHT COMBAT BY THE KOVRA TEAM");
    // A hot spot shows no words of its own.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&main)->child(1)->textInterface(), nullptr);
}

TEST(Accessibility, APressRunsTheClickHandlerOnceTheCallerHasItsAnswer) {
    TForm4 fly;
    ChildrenOf(fly);
    int clicks = 0;
    TObject* sender = nullptr;
    fly.SpeedButton1->OnClick = [&](TObject* from) {
        ++clicks;
        sender = from;
    };
    QAccessibleInterface* button = ChildNamed(fly, "View Jetpack Helmet");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_EQ(button->actionInterface()->actionNames(), QStringList{"press"});
    button->actionInterface()->doAction("press");
    EXPECT_EQ(clicks, 0);  // not inside the bus's call
    RunQueued();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sender, fly.SpeedButton1);
    button->actionInterface()->doAction("no such action");
    RunQueued();
    EXPECT_EQ(clicks, 1);
    // A picture without a handler is no button and has nothing to press.
    EXPECT_EQ(ChildNamed(fly, "Jetpack"), nullptr);  // inside its panel, not the window's child
}

}  // namespace
