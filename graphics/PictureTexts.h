#pragma once
// The words the built-in pictures show, in reading order: the pictures are painted from these
// tables (tools/artgen) and assistive tools read them back from the same ones.

#include <QString>
#include <string_view>

namespace picture_text {

// The main menu's lettering, from the top.
inline constexpr std::string_view kMainMenuTitle = "KOVRA";
inline constexpr std::string_view kMainMenuSubtitle = "ARDEN AND ZEXIS: THE TWIN CITIES WAR";
inline constexpr std::string_view kMainMenuCredit = "A FLIGHT COMBAT BY THE KOVRA TEAM";
// The word on each sphere.
inline constexpr std::string_view kIntroSphere = "Intro";
inline constexpr std::string_view kControlsSphere = "Controls";
inline constexpr std::string_view kFlySphere = "Fly";
inline constexpr std::string_view kQuitSphere = "Quit";

// The scenario briefing: the scene in black, the duty in red, then the call.
inline constexpr std::string_view kScenarioScene[] = {
    "All life on our planet hangs on one scarce substance, and its last supplies are running out.",
    "The twin city-states, Arden in the north and Zexis in the south, now raid each other's stocks.",
    "Raid has answered raid, and the raids have grown into total war.",
    "Neither city will yield while the other holds any.",
};
inline constexpr std::string_view kScenarioDuty[] = {
    "You are an officer sworn to your city. Your duty is to guard its interests wherever they are "
    "threatened.",
    "Destroy the enemy's mines, laboratories and forces. You have no choice in this: it is them or your "
    "city.",
};
inline constexpr std::string_view kScenarioCall = "Now go and fight!";

// The controls sheet: the left page's advice, its two warnings and its entries, then the right page.
// An empty text is an empty line.
inline constexpr std::string_view kControlsAdvice[] = {
    "The simulator is set up for flying by joystick, with the number",
    "keys as throttle. We advise you to keep these settings.",
};
inline constexpr std::string_view kControlsTwistWarning[] = {
    "If your joystick has a twist grip, switch its twist axis off in the",
    "joystick settings: in the simulator the twist does not work the",
    "rudder but turns your view left and right, and the aircraft",
    "becomes hard to control.",
};
inline constexpr std::string_view kControlsMenuWarning[] = {
    "Esc opens the simulator's menu of choices. Do not alter",
    "the controls in that menu.",
};
inline constexpr std::string_view kControlsLeftEntries[] = {
    "Engine", "On/Off:  e", "",
    "Throttle", "1 (idle) to 0 (maximum),  + or -  for small steps", "",
    "Afterburner", "On/Off:  Insert", "",
    "Brakes", "Wheel brakes On/Off:  w     Air brake On/Off:  b", "",
    "Ground Steering", ",  (comma)   or   .  (dot)", "",
    "Flaps", "Lower:  s     Raise:  x     (raise above 250 knots)", "",
    "Gear", "Up/Down:  g     (raise above 250 knots)", "",
    "Aircraft Trim", "Keypad  +  or  -", "",
    "Weapons", "Select:  Joystick button 2  or  Backspace", "Fire:  Joystick button 1  or  Enter",
};
inline constexpr std::string_view kControlsRightEntries[] = {
    "Views",
    "A view lasts while its key is held down and goes",
    "back to the front view when the key is let go.",
    "Rear  F1     Left  F2     Right  F3",
    "Left rear  F5     Right rear  F6",
    "Pan left  F7     Pan right  F8",
    "Outside  o     Track  v     Alt+v  forward view",
    "",
    "Radar",
    "Mode (all, ground or air):  t     Range:  r",
    "",
    "Target track",
    "On/Off:  d",
    "",
    "Defences",
    "Flares (air-to-air):  f     Chaff (ground-to-air):  c",
    "",
    "Navigation",
    "Tune the ADF (NDB):  /  cycles through the beacons",
    "Tune the VOR:  ;  cycles through the beacons",
    "Instruments: the NDB gives direction, the VOR distance",
    "Map:  Ctrl+m    Page Up  enlarges    Home  own position",
    "Any key goes back to the cockpit",
    "",
    "\"Autopilot\"",
    "On/Off:  a     the rudder keys adjust the direction",
    "A set height can be chosen in the Choices menu",
    "To fly to an NDB: tune it ( / ), switch on ( a ), then  Ctrl+d",
    "",
    "ILS",
    "I  selects the nearest ILS beacon in range",
    "Green light: reception only; the bars show where to fly",
    "",
    "Refuel and Re-arm",
    "Land on the runway, stop, engine off, engine on",
    "",
    "Pause:  Alt+p     p  resumes",
    "",
    "Exit:  Alt+x",
};

// The text of the built-in picture at `resource`, its lines as the picture sets them; empty for a
// picture without words.
QString TextOfPicture(std::string_view resource);

}  // namespace picture_text
